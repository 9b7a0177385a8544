#pragma once
#include <cstdint>

#include <QObject>
#include <QString>

#include <quenlark/config.hpp>

namespace quenlark::shell {

class AppWindow;
class Shell;

// The report window (its label is "external") and the preferences window.
WindowDescription reportWindowDescription();
WindowDescription preferencesWindowDescription();

// The payload of "sprint:load": {"sprintId":<id>}.
QString sprintLoadPayload(std::int32_t sprintId);

// Carries out the application's own menu items. Ids are compared exactly; any other id does
// nothing.
class MenuHandler : public QObject {
    Q_OBJECT
public:
    explicit MenuHandler(Shell& shell);

    void handle(const QString& id, AppWindow* window);

private:
    void newSprint(AppWindow* window);

    Shell& shell_;
};

}  // namespace quenlark::shell
