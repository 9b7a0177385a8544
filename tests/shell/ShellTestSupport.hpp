#pragma once
// Helpers shared by the shell tests: an application with a Shell on a temporary data folder
// and a private database, and ways to wait for pages and their promises.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <QString>
#include <QVariant>

#include <quenlark/config.hpp>

class QWebEnginePage;
class QMessageBox;

namespace quenlark::shell {
class Shell;
class AppWindow;
}  // namespace quenlark::shell

namespace shelltest {

// A fresh folder under the system's temporary directory, removed at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A Shell serving the test pages (":/testpages"), with DATABASE_URL pointing into its own
// temporary folder and the schema in place.
class ShellFixture {
public:
    ShellFixture();
    ~ShellFixture();
    quenlark::shell::Shell& shell() { return *shell_; }
    const TempDir& dir() const { return dir_; }
    std::filesystem::path databasePath() const { return dir_.path() / "data.db"; }

    // Opens a window on a test page and waits until its bridge client is ready.
    quenlark::shell::AppWindow* openWindow(const QString& label, const QString& page = "index.html");

private:
    TempDir dir_;
    quenlark::WindowDescription description_;
    std::unique_ptr<quenlark::shell::Shell> shell_;
};

// Processes events until `done` holds or the (generous) limit passes; answers `done()`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs a script in the page and answers its value.
QVariant evalJs(QWebEnginePage* page, const QString& script);

// Waits for the page to have finished loading and its title to be `title` (empty: any).
bool waitForLoad(QWebEnginePage* page, const QString& title = {});

// Starts `promiseExpression` in the page under `key` and waits for it to settle. Answers the
// settled record: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
QVariantMap settle(QWebEnginePage* page, const QString& key, const QString& promiseExpression);

// The message box currently open, if any (dialogs are opened without blocking).
QMessageBox* openMessageBox();

// Runs a query on a SQLite file with the sqlite3 command line tool; answers its output.
QString sqlite(const std::filesystem::path& database, const QString& query);

}  // namespace shelltest
