/*
 * Gives the shell tests a running application and ways to wait on it. main() registers the page
 * scheme, creates the QApplication and runs the tests; a ShellFixture then builds a Shell on a
 * temporary folder and database. The waiting helpers stack up: settle() and waitForLoad() poll
 * through waitFor(), and each poll asks the page through evalJs(), which runs a nested event loop
 * until the answer comes. DATABASE_URL belongs to the whole process, so one ShellFixture should be
 * alive at a time.
 */
#include "ShellTestSupport.hpp"

#include <cstdlib>
#include <random>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <quenlark/storage.hpp>

#include "AppWindow.hpp"
#include "PageOrigin.hpp"
#include "Shell.hpp"
#include "WindowManager.hpp"

namespace shelltest {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quenlark-shell-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ShellFixture::ShellFixture() {
    ::setenv("DATABASE_URL", (dir_.path() / "data.db").c_str(), 1);
    // DATABASE_URL has to be set before this point, and the schema has to be in place before the
    // Shell is built on it.
    quenlark::apply_migrations_at_startup(quenlark::appConfig());
    shell_ = std::make_unique<quenlark::shell::Shell>(quenlark::appConfig(), dir_.path(),
                                                       QStringLiteral(":/testpages"));
}

ShellFixture::~ShellFixture() {
    // The Shell goes first, while its folder and DATABASE_URL still exist; dir_ removes the folder
    // after this body.
    shell_.reset();
    ::unsetenv("DATABASE_URL");
}

quenlark::shell::AppWindow* ShellFixture::openWindow(const QString& label, const QString& page) {
    quenlark::WindowDescription description;
    description.label = label.toStdString();
    description.page = page.toStdString();
    description.title = "Test";
    description.width = 400;
    description.height = 300;
    auto created = shell_->windows().create(description);
    auto** window = std::get_if<quenlark::shell::AppWindow*>(&created);
    if (!window) {
        ADD_FAILURE() << "window " << label.toStdString() << " not created";
        return nullptr;
    }
    auto* page_ = (*window)->view()->page();
    // These are EXPECTs, so a page that fails to load marks the test as failed but the window is
    // still returned.
    EXPECT_TRUE(waitForLoad(page_));
    EXPECT_TRUE(waitFor([&] { return evalJs(page_, "!!window.bridge").toBool(); }))
        << "the test page never reached its bridge";
    return *window;
}

// Chromium's browser side runs its tasks on this thread's event loop, so waiting must keep that
// loop running: QTest::qWaitFor sleeps between rounds and slows every page load to seconds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    bool reached = false;
    // The condition is tested before the clock, so one that comes true on the last tick still
    // counts as reached.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        } else if (clock.elapsed() > limit.count()) {
            loop.quit();
        }
    });
    clock.start();
    poll.start(5);
    loop.exec();
    return reached;
}

QVariant evalJs(QWebEnginePage* page, const QString& script) {
    QVariant result;
    QEventLoop loop;
    bool finished = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        finished = true;
        loop.quit();
    });
    // If the callback has already run, its quit() came before exec() and had no effect; entering
    // the loop now would wait out the 20 seconds.
    if (!finished) {
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

bool waitForLoad(QWebEnginePage* page, const QString& title) {
    return waitFor([&] {
        if (evalJs(page, "document.readyState").toString() != QLatin1String("complete")) {
            return false;
        }
        return title.isEmpty() || page->title() == title;
    });
}

QVariantMap settle(QWebEnginePage* page, const QString& key, const QString& promiseExpression) {
    // The old record is deleted first, so a key used twice cannot be answered by its earlier
    // result. The key is placed between single quotes unescaped and must not contain one.
    evalJs(page, QStringLiteral("delete window.results[%1]; window.record(%1, %2); true")
                     .arg(QStringLiteral("'%1'").arg(key), promiseExpression));
    QVariantMap settled;
    waitFor([&] {
        // A missing record becomes null and so an empty map, which means "not settled yet".
        settled = evalJs(page, QStringLiteral("window.results['%1'] || null").arg(key)).toMap();
        return !settled.isEmpty();
    });
    return settled;
}

QMessageBox* openMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

QString sqlite(const std::filesystem::path& database, const QString& query) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"),
                  {QString::fromStdString(database.string()), query});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace shelltest

// Every shell test binary: an offscreen application with our page scheme, then GoogleTest.
int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);  // the sandbox refuses to run as root
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Qt WebEngine needs custom schemes registered before the application object exists.
    quenlark::shell::registerPageScheme();
    QApplication app(argc, argv);
    // Tests close windows and carry on, so closing the last one must not quit the application.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
