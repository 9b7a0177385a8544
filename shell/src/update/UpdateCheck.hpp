#pragma once
#include <functional>
#include <memory>

#include <QObject>
#include <QThread>

#include "UpdatePrompt.hpp"
#include "UpdateSettings.hpp"

namespace quenlark::shell::update {

class UpdateClient;

enum class UpdateOutcome {
    NothingOffered,  // up to date, or no endpoint answered usefully
    Declined,
    Cancelled,
    Failed,          // an accepted install could not go on (the user was told)
    HandedOver,      // a verified package went to the system's installer
};

// Takes a verified package and gives it to whatever installs it, then calls `done` (on the main
// thread) with whether that worked.
using PackageHandler = std::function<void(const QString& path, std::function<void(bool opened)> done)>;

// The update check of one run: asks the endpoints on its own thread, offers a newer release
// through the prompt, and on acceptance downloads it, checks its signature and hands it over.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(UpdateSettings settings, std::unique_ptr<UpdatePrompt> prompt,
                PackageHandler handOver, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts the one check of this run and returns at once. Without endpoints it does nothing.
    void start();

signals:
    void finished(quenlark::shell::update::UpdateOutcome outcome);

private:
    void offered(const Release& release);
    void downloaded(const QString& path);
    void downloadFailed(const QString& message, bool cancelled);

    QString currentVersion_;
    qsizetype endpoints_;
    std::unique_ptr<UpdatePrompt> prompt_;
    PackageHandler handOver_;
    QThread thread_;
    UpdateClient* client_;  // lives on thread_
    bool started_ = false;
};

// Opens the package with the desktop's handler for its type (a .deb with the software
// installer, and so on). On Linux that is xdg-open, whose exit status says whether a handler
// took the file: `done(true)` only then.
void openWithSystemHandler(const QString& path, std::function<void(bool opened)> done);
// The same, and once a handler has the package the application quits, so the installer can
// replace the running program. When none took it the application keeps running.
void openWithSystemHandlerAndQuit(const QString& path, std::function<void(bool opened)> done);

}  // namespace quenlark::shell::update

Q_DECLARE_METATYPE(quenlark::shell::update::UpdateOutcome)
