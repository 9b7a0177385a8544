#pragma once
#include <cstdint>

#include <QObject>
#include <QPointer>

namespace quenlark::shell {

class AppWindow;
class Shell;

// File ▸ "New sprint from clipboard": read, parse, confirm, then create the sprint on the
// database thread, so the pages keep being served while the database work runs; a failure is
// shown in the "Error" dialog.
class ClipboardImport : public QObject {
    Q_OBJECT
public:
    explicit ClipboardImport(Shell& shell);

    // Returns once a dialog is open; the rest happens in the dialog's answer.
    void start(AppWindow* window);

signals:
    // After a confirmed import: the new sprint's id, or -1 when the import failed.
    void imported(int sprintId);

private:
    Shell& shell_;
};

}  // namespace quenlark::shell
