// The bridge as a page sees it: every call answered once, rejections carrying their text to the
// page's promise, the settings store, windows, events and dialogs.

#include <csignal>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sqlite3.h>

#include "AppWindow.hpp"
#include "Bridge.hpp"
#include "PageOrigin.hpp"
#include "Shell.hpp"
#include "ShellTestSupport.hpp"
#include "WindowManager.hpp"

using namespace quenlark::shell;
using namespace shelltest;

namespace {

// A file that cannot be opened reads as empty text, so a caller that needs it to exist has to
// check for that.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// googletest builds a new object for each test, so each one starts with its own shell, data folder
// and database, and with a single window labelled "main".
class BridgeTest : public testing::Test {
protected:
    void SetUp() override {
        window = fixture.openWindow("main");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use window
        // and page without checking them.
        ASSERT_NE(window, nullptr);
        page = window->view()->page();
    }

    // The settled record also stays in the page as window.results[key], where later scripts can
    // pick it up, so keys within a test should differ.
    QVariantMap run(const QString& key, const QString& promise) { return settle(page, key, promise); }

    ShellFixture fixture;
    AppWindow* window = nullptr;
    QWebEnginePage* page = nullptr;
};

// --- commands -------------------------------------------------------------------------------

struct RejectionCase {
    // Serves both as the key of the promise and as the suffix of the test's name, so it has to be
    // unique in the table and made of letters, digits or underscores.
    const char* name;
    const char* call;      // page expression returning a promise
    const char* rejection; // the exact text the promise rejects with
    const char* kind;      // and the kind of refusal beside it
};

// Combines the fixture with a parameter, so each row of the table runs on a fresh shell and no
// refusal can depend on the row before it.
class CommandRejections : public BridgeTest, public testing::WithParamInterface<RejectionCase> {};

TEST_P(CommandRejections, ReachThePagePromiseAsText) {
    const auto& [name, call, rejection, kind] = GetParam();
    const auto settled = run(name, call);
    // An empty record would also read as "not ok", so a call that was never answered is caught
    // here before it can be taken for a rejection.
    ASSERT_FALSE(settled.isEmpty()) << name;
    EXPECT_FALSE(settled.value("ok").toBool()) << name;
    EXPECT_EQ(settled.value("error").toString().toStdString(), rejection) << name;
    EXPECT_EQ(settled.value("kind").toString().toStdString(), kind) << name;
}

// The sizes decide which rule refuses a call. 'x'.repeat(2 << 20) is 2,097,152 characters, over
// the 1 MB limit, while the 400,000 brackets of storeTooDeep stay under it and are refused for
// their depth. invokeTooLargeNotEvenJson is not valid JSON either, but has to be refused for its
// size, which shows that the size is checked before the text is parsed. createWindowTaken relies
// on the "main" window that SetUp opened.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRejections,
    testing::Values(
        RejectionCase{"unknown", "call('invoke', 'no_such_command', '{}')",
                      "command no_such_command not found", "bad_request"},
        RejectionCase{"wrongCase", "call('invoke', 'Get_Sprints', '{}')",
                      "command Get_Sprints not found", "bad_request"},
        RejectionCase{"missingKey", "call('invoke', 'get_sprint', '{}')",
                      "invalid args `sprintId` for command `get_sprint`: command get_sprint "
                      "missing required key sprintId", "bad_request"},
        RejectionCase{"openWindowMissingUrl", "call('invoke', 'open_window', '{}')",
                      "invalid args `url` for command `open_window`: command open_window missing "
                      "required key url", "bad_request"},
        RejectionCase{"openWindowUrlNotText", "call('invoke', 'open_window', '{\"url\":3}')",
                      "invalid args `url` for command `open_window`: invalid type: integer `3`, "
                      "expected a string", "bad_request"},
        RejectionCase{"openWindowNotJson", "call('invoke', 'open_window', '{url')",
                      "invalid args for command `open_window`: the arguments are not valid JSON", "bad_request"},
        RejectionCase{"openWindowBadLabel", "call('invoke', 'open_window', '{\"url\":\"/task?id=1\"}')",
                      "invalid window label `/task?id=1`: only letters, digits, '-', '/', ':' "
                      "and '_' are allowed", "bad_request"},
        RejectionCase{"openWindowWebAddress",
                      "call('invoke', 'open_window', '{\"url\":\"https://example.com\"}')",
                      "invalid window label `https://example.com`: only letters, digits, '-', "
                      "'/', ':' and '_' are allowed", "bad_request"},
        RejectionCase{"storeFile", "call('storeGet', '../.settings.dat', 'settings')",
                      "store file `../.settings.dat` refused: only .settings.dat is a store", "bad_request"},
        RejectionCase{"storeTheDatabase", "call('storeSet', 'data.db', 'x', '1')",
                      "store file `data.db` refused: only .settings.dat is a store", "bad_request"},
        RejectionCase{"storeTooDeep",
                      "call('storeSet', '.settings.dat', 'x', '['.repeat(200000) + ']'.repeat(200000))",
                      "value refused: nested deeper than 100 levels", "bad_request"},
        RejectionCase{"createWindowBadLabel",
                      "call('createWindow', 'a b', '/task?id=1', 'T', 450, 600, true)",
                      "invalid window label `a b`: only letters, digits, '-', '/', ':' and '_' "
                      "are allowed", "bad_request"},
        RejectionCase{"focusWindowNone", "call('focusWindow', 'Task404')",
                      "no window labelled `Task404` is open", "not_found"},
        // What one message may carry is looked at before anything reads it.
        RejectionCase{"invokeTooLarge",
                      "call('invoke', 'js_update_task', JSON.stringify({task: {id: 1, text: 'x'.repeat(2 << 20)}}))",
                      "command js_update_task refused: it carries more than one call may (1 MB)", "bad_request"},
        RejectionCase{"invokeTooLargeNotEvenJson", "call('invoke', 'get_sprints', '['.repeat(2 << 20))",
                      "command get_sprints refused: it carries more than one call may (1 MB)", "bad_request"},
        RejectionCase{"storeSetTooLarge",
                      "call('storeSet', '.settings.dat', 'settings', JSON.stringify('x'.repeat(2 << 20)))",
                      "setting settings refused: it carries more than one call may (1 MB)", "bad_request"},
        RejectionCase{"messageTooLarge", "call('message', 'Title', 'x'.repeat(2 << 20))",
                      "message refused: it carries more than one call may (1 MB)", "bad_request"},
        RejectionCase{"createWindowTaken",
                      "call('createWindow', 'main', '/report', 'T', 450, 600, true)",
                      "a window labelled `main` is already open", "conflict"}),
    [](const testing::TestParamInfo<RejectionCase>& info) { return std::string(info.param.name); });

// The command's JSON reaches the promise as a value and not as text: the sprint reads as a map and
// the tasks as a list.
TEST_F(BridgeTest, CommandsAnswerWithTheirJsonResult) {
    const auto latest = run("latest", "call('invoke', 'js_get_latest_sprint', '{}')");
    ASSERT_TRUE(latest.value("ok").toBool()) << latest.value("error").toString().toStdString();
    const auto sprint = latest.value("value").toMap();
    EXPECT_EQ(sprint.value("id").toInt(), 1);

    const auto tasks = run("tasks", "call('invoke', 'js_get_tasks', '{\"sprintId\":1}')");
    // Checked before the list, because a refused call would look like an empty list as well.
    ASSERT_TRUE(tasks.value("ok").toBool());
    EXPECT_TRUE(tasks.value("value").toList().isEmpty());
}

// Calls sent one after another without waiting run and answer in the order they were sent.
TEST_F(BridgeTest, CommandsRunAndAnswerInTheOrderTheyWereSent) {
    // The sprint is asked for first because the task below is created in sprint 1.
    ASSERT_TRUE(run("latest", "call('invoke', 'js_get_latest_sprint', '{}')").value("ok").toBool());
    const auto created = run("created", "call('invoke', 'js_create_task', '{\"selectedSprintId\":1}')");
    ASSERT_TRUE(created.value("ok").toBool()) << created.value("error").toString().toStdString();

    // The thirty updates are sent without waiting for one another, and get_task goes last. Each
    // adds its number to window.answered when its promise resolves, and the read adds the text it
    // found. If one call is refused, Promise.all does not resolve, results.all stays unset and the
    // wait below runs out. The closing true gives evalJs a plain value instead of a promise.
    evalJs(page, R"(
        window.answered = [];
        const task = window.results.created.value;
        const calls = [];
        for (let i = 0; i < 30; i++) {
            calls.push(call('invoke', 'js_update_task', JSON.stringify({ task: { ...task, text: 'v' + i } }))
                .then(() => window.answered.push(i)));
        }
        calls.push(call('invoke', 'get_task', JSON.stringify({ taskId: task.id }))
            .then((t) => window.answered.push(t.text)));
        Promise.all(calls).then(() => { window.results.all = true; });
        true)");
    ASSERT_TRUE(waitFor([&] { return evalJs(page, "window.results.all === true").toBool(); }));
    // The expected text is "0,1,2,...,29,v29": the numbers show the order of the answers, and v29
    // shows that the read ran after the last update.
    QStringList expected;
    for (int i = 0; i < 30; ++i) expected << QString::number(i);
    expected << "v29";
    EXPECT_EQ(evalJs(page, "window.answered.join(',')").toString(), expected.join(','));
}

// A command waiting for the database (here for a lock another process holds) leaves the window
// free: the page's other bridge calls are answered meanwhile, and an open_window sent after the
// command is answered after it.
TEST_F(BridgeTest, AWaitingCommandDoesNotHoldUpTheWindow) {
    // Done before the lock is taken, so the sprint is in place and the create is the command that
    // has to wait.
    ASSERT_TRUE(run("latest", "call('invoke', 'js_get_latest_sprint', '{}')").value("ok").toBool());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.databasePath().c_str(), &other), SQLITE_OK);
    // A second connection holding an exclusive transaction stands in for the other process; no
    // other connection can write until it commits.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // record() files each outcome under window.results without holding up the script, so both
    // calls are under way when it returns. finally notes the order for a success and a refusal
    // alike.
    evalJs(page, R"(
        window.answered = [];
        record('create', call('invoke', 'js_create_task', '{"selectedSprintId":1}')
            .finally(() => window.answered.push('create')));
        record('open', call('invoke', 'open_window', '{"url":"/report"}')
            .finally(() => window.answered.push('open')));
        true)");
    // Sent last but answered first: this call does not queue behind the commands.
    const auto platform = run("platform", "call('platform')");
    EXPECT_TRUE(platform.value("ok").toBool());
    // Still zero with the lock held, which shows that platform was answered during the wait and
    // not after it.
    EXPECT_EQ(evalJs(page, "window.answered.length").toInt(), 0);
    EXPECT_EQ(fixture.shell().windows().find("/report"), nullptr) << "open_window waits its turn";

    // Releases the lock, so the create can go through and the queued open_window can follow it.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(waitFor([&] { return evalJs(page, "window.answered.length").toInt() == 2; }));
    EXPECT_EQ(evalJs(page, "window.answered.join(',')").toString().toStdString(), "create,open");
    EXPECT_TRUE(evalJs(page, "window.results.create.ok").toBool());
    EXPECT_NE(fixture.shell().windows().find("/report"), nullptr);
}

TEST_F(BridgeTest, EveryCallIsAnsweredExactlyOnceWithItsOwnId) {
    // The spy counts the bridge's own signals. A promise settles just once and would hide a second
    // answer to the same call, but the spy would list it as a fourth reply.
    QSignalSpy replies(window->bridge(), &Bridge::reply);
    // The unknown command is meant to be refused; its catch turns that into a plain value so that
    // Promise.all still resolves.
    evalJs(page,
           "Promise.all([call('platform'), call('invoke', 'nope', '{}').catch(() => 0), "
           "call('storeGet', '.settings.dat', 'x')]).then(() => window.results.all = true); true");
    ASSERT_TRUE(waitFor([&] { return evalJs(page, "window.results.all === true").toBool(); }));
    ASSERT_EQ(replies.size(), 3);
    std::set<int> ids;
    // The first argument of a reply is the id of its call. A set drops repeats, so three entries
    // mean three different ids.
    for (const auto& reply : replies) ids.insert(reply.at(0).toInt());
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(BridgeTest, PlatformIsTheSystemsName) {
    const auto platform = run("platform", "call('platform')");
    ASSERT_TRUE(platform.value("ok").toBool());
#if defined(Q_OS_MACOS)
    EXPECT_EQ(platform.value("value").toString().toStdString(), "darwin");
#else
    EXPECT_EQ(platform.value("value").toString().toStdString(), "linux");
#endif
}

// --- settings store -------------------------------------------------------------------------

TEST_F(BridgeTest, StoreKeepsValuesInMemoryUntilSaved) {
    const auto settingsFile = fixture.dir().path() / ".settings.dat";

    const auto absent = run("absent", "call('storeGet', '.settings.dat', 'settings')");
    ASSERT_TRUE(absent.value("ok").toBool());
    // A key that was never set is answered with null, not with a refusal.
    EXPECT_TRUE(absent.value("value").isNull());

    const auto set = run("set", "call('storeSet', '.settings.dat', 'settings', "
                                "JSON.stringify({showAnimations: false, accent: 'pink'}))");
    ASSERT_TRUE(set.value("ok").toBool()) << set.value("error").toString().toStdString();
    EXPECT_TRUE(set.value("value").isNull());
    // The data folder is new and holds no settings file yet, so its absence shows that the set
    // changed memory alone.
    EXPECT_FALSE(std::filesystem::exists(settingsFile)) << "a set must not write the file";

    const auto read = run("read", "call('storeGet', '.settings.dat', 'settings')");
    EXPECT_EQ(read.value("value").toMap().value("accent").toString().toStdString(), "pink");

    const auto saved = run("save", "call('storeSave', '.settings.dat')");
    ASSERT_TRUE(saved.value("ok").toBool()) << saved.value("error").toString().toStdString();
    // Compared byte for byte: the file is compact JSON without a line feed at the end, and the
    // keys keep the order in which the page wrote them, showAnimations before accent, rather than
    // being sorted.
    EXPECT_EQ(readFile(settingsFile), R"({"settings":{"showAnimations":false,"accent":"pink"}})");
}

// A save that cannot reach the disk is told to the user in the "Error" dialog, like the
// shell's other failed actions, and the page's call is refused with the reason.
TEST_F(BridgeTest, AFailedStoreSaveShowsTheErrorDialogAndRejects) {
    // The disk takes no more than 4 KB (a file size limit), so the write fails midway.
    run("set", "call('storeSet', '.settings.dat', 'settings', JSON.stringify({compactMode: true, "
               "accent: 'x'.repeat(100000)}))");
    // The save also reports on stderr. The text is collected here and checked further down.
    testing::internal::CaptureStderr();
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the store can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    // Lowers the soft limit and leaves the hard one alone, so the old value can be put back. The
    // accent text of 100,000 characters is far above 4096 bytes.
    tiny.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The limit holds for the whole process, so nothing but this call runs under it and it is
    // lifted straight afterwards.
    const auto saved = run("save", "call('storeSave', '.settings.dat')");
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Restored after the limit: the other way round, a large write in between could end the
    // process.
    std::signal(SIGXFSZ, previousHandler);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved.value("ok").toBool());
    EXPECT_NE(saved.value("error").toString().toStdString().find("cannot write"), std::string::npos);

    QMessageBox* box = nullptr;
    // The box opens without blocking, so the test has to keep processing events until it appears.
    ASSERT_TRUE(waitFor([&] { return (box = openMessageBox()) != nullptr; }));
    EXPECT_EQ(box->windowTitle().toStdString(), "Error");
    // rfind with position 0 finds a match at the very start or none, so this checks how the text
    // begins and leaves the rest of the reason open.
    EXPECT_EQ(box->text().toStdString().rfind("The settings could not be saved: cannot write", 0), 0u)
        << box->text().toStdString();
    EXPECT_NE(err.find("could not save the settings"), std::string::npos);
    box->buttons().front()->click();
    // A failed save leaves neither a cut-off settings file nor a temporary ".partial" file in the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(fixture.dir().path() / ".settings.dat"));
    for (const auto& item : std::filesystem::directory_iterator(fixture.dir().path()))
        EXPECT_EQ(item.path().filename().string().find(".partial"), std::string::npos) << item.path();
}

TEST_F(BridgeTest, StoreIsSharedBetweenWindows) {
    // The second window has a page of its own with separate script memory, so a value set in the
    // first can reach it only through the shell's store.
    auto* other = fixture.openWindow("other");
    ASSERT_NE(other, nullptr);
    run("set", "call('storeSet', '.settings.dat', 'settings', JSON.stringify({compactMode: true}))");
    const auto seen = settle(other->view()->page(), "seen",
                             "call('storeGet', '.settings.dat', 'settings')");
    EXPECT_TRUE(seen.value("value").toMap().value("compactMode").toBool());
}

// Naming the database as a store once made the exit save write "{}" over it.
TEST_F(BridgeTest, StoreNeverTouchesTheDatabaseFile) {
    const auto before = readFile(fixture.databasePath());
    // Two failed reads would compare as equal, so the file has to have content for the last check
    // to mean anything.
    ASSERT_FALSE(before.empty());
    // storeSet with the same file name is covered by the rejection table.
    for (const char* call : {"call('storeGet', 'data.db', 'x')", "call('storeSave', 'data.db')"}) {
        const auto settled = run("db", call);
        EXPECT_FALSE(settled.value("ok").toBool()) << call;
    }
    // Runs the exit save directly while the shell is still alive. Had a refused call left data.db
    // among the stores, this is where the file would be overwritten.
    fixture.shell().stores().saveAllAtExit();
    EXPECT_EQ(readFile(fixture.databasePath()), before);
}

TEST_F(BridgeTest, StoreKeepsValuesUpToTheDepthLimit) {
    // Exactly 100 levels, the deepest value that "nested deeper than 100 levels" still allows; the
    // table's storeTooDeep covers the other side.
    const auto set = run("set", "call('storeSet', '.settings.dat', 'x', "
                                "'['.repeat(100) + ']'.repeat(100))");
    ASSERT_TRUE(set.value("ok").toBool()) << set.value("error").toString().toStdString();
    // The page measures the value itself, so the nested arrays need not travel back through
    // evalJs. 100 opening and 100 closing brackets make 200 characters.
    const auto read = run("read", "call('storeGet', '.settings.dat', 'x').then(v => JSON.stringify(v).length)");
    EXPECT_EQ(read.value("value").toInt(), 200);
}

TEST_F(BridgeTest, StoreRefusesValuesThatAreNotJson) {
    const auto set = run("set", "call('storeSet', '.settings.dat', 'settings', '{oops')");
    EXPECT_FALSE(set.value("ok").toBool());
    // Checks that there is a reason without pinning its wording, unlike the table above.
    EXPECT_FALSE(set.value("error").toString().isEmpty());
}

// --- windows --------------------------------------------------------------------------------

TEST_F(BridgeTest, OpenWindowOpensACentredWindowLabelledByItsUrl) {
    testing::internal::CaptureStdout();
    const auto opened = run("open", "call('invoke', 'open_window', '{\"url\":\"/report\"}')");
    // Ends the capture before the first ASSERT, which could otherwise leave the test with stdout
    // still redirected.
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened.value("ok").toBool()) << opened.value("error").toString().toStdString();
    EXPECT_NE(output.find("Open window!\n"), std::string::npos) << output;
    EXPECT_TRUE(opened.value("value").isNull());

    // open_window takes no label of its own, so the url "/report" is also the name under which the
    // window is found.
    AppWindow* report = fixture.shell().windows().find("/report");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle().toStdString(), "Quenlark");
    // Measures the area inside the frame, so the size of the window's decorations does not matter.
    EXPECT_EQ(report->centralWidget()->size(), QSize(450, 600));
    ASSERT_TRUE(waitForLoad(report->view()->page(), "test report"));
    EXPECT_EQ(report->view()->url().toString().toStdString(), "quenlark://app/report");

    // The same url means the same label, so a second call is refused instead of opening a twin or
    // raising the first window.
    const auto again = run("again", "call('invoke', 'open_window', '{\"url\":\"/report\"}')");
    EXPECT_FALSE(again.value("ok").toBool());
    EXPECT_EQ(again.value("error").toString().toStdString(),
              "a window labelled `/report` is already open");
    // Two are left, "main" and "/report": the refused call added none.
    EXPECT_EQ(fixture.shell().windows().all().size(), 2);
}

TEST_F(BridgeTest, ClosingAWindowFreesItsLabel) {
    // createWindow takes label and url apart, so an address with a '?' in it, which is not valid
    // as a label, can still be opened.
    ASSERT_TRUE(run("a", "call('createWindow', 'Task7', '/task?id=7', 'Seven', 450, 600, true)")
                    .value("ok")
                    .toBool());
    AppWindow* task = fixture.shell().windows().find("Task7");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->windowTitle().toStdString(), "Seven");
    EXPECT_TRUE(waitForLoad(task->view()->page(), "test task"));
    // The query has to reach the page unchanged, as it tells the page which task to show.
    EXPECT_EQ(evalJs(task->view()->page(), "location.search").toString().toStdString(), "?id=7");

    task->close();
    // Looked up without waiting: the label is free as soon as close() returns, so a page can open
    // the window again at once.
    EXPECT_EQ(fixture.shell().windows().find("Task7"), nullptr);
    EXPECT_TRUE(run("b", "call('createWindow', 'Task7', '/task?id=7', 'Seven', 450, 600, true)")
                    .value("ok")
                    .toBool());
}

// A task window's title follows its task's name when the page asks.
TEST_F(BridgeTest, APageRetitlesItsOwnWindow) {
    const QString mainTitle = window->windowTitle();
    ASSERT_TRUE(run("a", "call('createWindow', 'Task9', '/task?id=9', 'Nine', 450, 600, true)")
                    .value("ok")
                    .toBool());
    AppWindow* task = fixture.shell().windows().find("Task9");
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(waitForLoad(task->view()->page(), "test task"));
    // Connects this page to its own window's bridge. The channel calls back later, hence the wait
    // for window.bridge before it is used.
    evalJs(task->view()->page(),
           "new QWebChannel(qt.webChannelTransport, (c) => { window.bridge = c.objects.bridge; }); true");
    ASSERT_TRUE(waitFor([&] { return evalJs(task->view()->page(), "!!window.bridge").toBool(); }));
    // The C++ literal \\n reaches the script as \n, a real line feed in the title. The window is
    // expected to show a space in its place and to keep the '&' as it is.
    evalJs(task->view()->page(), "window.bridge.setWindowTitle('Nine & a half\\nlines'); true");
    EXPECT_TRUE(waitFor([&] { return task->windowTitle() == QStringLiteral("Nine & a half lines"); }))
        << task->windowTitle().toStdString();
    EXPECT_EQ(window->windowTitle(), mainTitle) << "the other windows keep theirs";
}

TEST_F(BridgeTest, FocusWindowAnswersForAnOpenWindow) {
    ASSERT_TRUE(run("a", "call('createWindow', 'Task8', '/task?id=8', 'Eight', 450, 600, true)")
                    .value("ok")
                    .toBool());
    // Looks at the answer alone and does not check which window ended up with the focus.
    const auto focused = run("b", "call('focusWindow', 'Task8')");
    EXPECT_TRUE(focused.value("ok").toBool()) << focused.value("error").toString().toStdString();
}

struct LabelCase {
    const char* label;
    bool valid;
};

class WindowLabels : public testing::TestWithParam<LabelCase> {};

// The label is decoded as UTF-8 first, so that "Zürich" is tested with ü as one letter and not as
// two bytes.
TEST_P(WindowLabels, AllowLettersDigitsAndFourMarks) {
    EXPECT_EQ(WindowManager::isValidLabel(QString::fromUtf8(GetParam().label)), GetParam().valid)
        << GetParam().label;
}

// Letters outside ASCII are allowed, the empty label is not. The '?', '=', '.' and '#' of an
// ordinary address are refused, which is why "/report" can be a label and "/task?id=1" cannot.
INSTANTIATE_TEST_SUITE_P(Table, WindowLabels,
                         testing::Values(LabelCase{"main", true}, LabelCase{"Task12", true},
                                         LabelCase{"/report", true}, LabelCase{"a-b_c:d/e", true},
                                         LabelCase{"Zürich", true}, LabelCase{"", false},
                                         LabelCase{"a b", false}, LabelCase{"/task?id=1", false},
                                         LabelCase{"x=y", false}, LabelCase{"a?b", false}, LabelCase{"a.b", false},
                                         LabelCase{"a#b", false}));

// --- events ---------------------------------------------------------------------------------

TEST_F(BridgeTest, EventsReachEveryWindowTheSendersIncluded) {
    auto* other = fixture.openWindow("other");
    ASSERT_NE(other, nullptr);
    evalJs(page, "window.bridge.emitEvent('time-entries:update', JSON.stringify({id: 3})); true");
    // Each page has to receive the event exactly once, the sender through the shell like the other
    // window.
    for (auto* target : {page, other->view()->page()}) {
        ASSERT_TRUE(waitFor([&] { return evalJs(target, "window.events.length").toInt() == 1; }));
        // An entry holds the event's name and its payload. The payload arrives as an object; had
        // it stayed text, it would show up here in quotes.
        EXPECT_EQ(evalJs(target, "JSON.stringify(window.events[0])").toString().toStdString(),
                  R"(["time-entries:update",{"id":3}])");
    }
}

TEST_F(BridgeTest, EventsWhosePayloadIsNotJsonAreDropped) {
    // The argument types are spelt out because QObject has an event() of its own, and the name
    // alone would not say which one is meant.
    QSignalSpy events(window->bridge(), qOverload<const QString&, const QString&>(&Bridge::event));
    // The valid event goes second and serves as a marker: once it has arrived, the broken one sent
    // before it has had its turn.
    evalJs(page, "window.bridge.emitEvent('app:reload', '{not json'); "
                 "window.bridge.emitEvent('app:reload', 'null'); true");
    ASSERT_TRUE(waitFor([&] { return events.size() >= 1; }));
    // The condition cannot come true, so this just processes events for 200 ms and gives a stray
    // second event time to show up.
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().at(1).toString().toStdString(), "null");
}

TEST_F(BridgeTest, EventsLargerThanOneMessageMayCarryAreDropped) {
    QSignalSpy events(window->bridge(), qOverload<const QString&, const QString&>(&Bridge::event));
    // The first payload has over two million characters and is past the 1 MB limit; the second is
    // small and marks that the first has been dealt with.
    evalJs(page, "window.bridge.emitEvent('task:update', JSON.stringify('x'.repeat(2 << 20))); "
                 "window.bridge.emitEvent('task:update', JSON.stringify('x'.repeat(1000))); true");
    ASSERT_TRUE(waitFor([&] { return events.size() >= 1; }));
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(events.size(), 1);
    // 1000 characters and the two quotes that JSON puts around them, so it was the small event
    // that came through.
    EXPECT_EQ(events.front().at(1).toString().size(), 1002);
}

// --- dialogs --------------------------------------------------------------------------------

struct ConfirmCase {
    // The name labels the test, pressOk chooses the button to click, and expected is the answer
    // written as "true" or "false".
    const char* name;
    bool pressOk;
    const char* expected;
};

class Confirm : public BridgeTest, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirm, AnswersWithTheButtonPressedWithoutBlockingThePage) {
    const auto& [name, pressOk, expected] = GetParam();
    // The script must not wait for the promise, which settles only after the click further down;
    // record() keeps the outcome until then.
    evalJs(page, "record('confirm', call('confirm', 'Delete', 'Delete this task?', 'Delete', "
                 "'Keep')); true");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = openMessageBox()) != nullptr; }));
    EXPECT_EQ(box->windowTitle().toStdString(), "Delete");
    EXPECT_EQ(box->text().toStdString(), "Delete this task?");
    // The dialog belongs to the window whose page asked for it.
    EXPECT_EQ(box->parentWidget(), window);

    // The page still runs while the dialog is open.
    EXPECT_EQ(evalJs(page, "1 + 1").toInt(), 2);

    // The button is found by its label because the order of buttons in a message box depends on
    // the platform's style.
    QAbstractButton* chosen = nullptr;
    for (auto* button : box->buttons()) {
        if (button->text() == (pressOk ? "Delete" : "Keep")) chosen = button;
    }
    ASSERT_NE(chosen, nullptr) << "the dialog shows the page's button labels";
    chosen->click();
    QVariantMap settled;
    ASSERT_TRUE(waitFor([&] {
        // The entry is undefined until the promise settles; "|| null" then gives an empty map, and
        // the wait goes on.
        settled = evalJs(page, "window.results.confirm || null").toMap();
        return !settled.isEmpty();
    }));
    EXPECT_TRUE(settled.value("ok").toBool());
    // Pressing "Keep" is an answer and not a refusal: the record is ok in both cases, and the
    // value tells them apart.
    EXPECT_EQ(settled.value("value").toBool(), std::string(expected) == "true") << name;
}

INSTANTIATE_TEST_SUITE_P(Table, Confirm,
                         testing::Values(ConfirmCase{"ok", true, "true"},
                                         ConfirmCase{"cancel", false, "false"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, MessageAnswersNullOnceDismissed) {
    evalJs(page, "record('message', call('message', 'Quenlark', 'Saved.')); true");
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = openMessageBox()) != nullptr; }));
    // With the box still open the promise has to be pending, so a page can wait for the user to
    // read the message.
    EXPECT_EQ(evalJs(page, "window.results.message === undefined").toBool(), true);
    box->buttons().front()->click();
    QVariantMap settled;
    ASSERT_TRUE(waitFor([&] {
        settled = evalJs(page, "window.results.message || null").toMap();
        return !settled.isEmpty();
    }));
    EXPECT_TRUE(settled.value("ok").toBool());
    // There is nothing to choose in a message, so the answer carries null and the page learns just
    // that the box was closed.
    EXPECT_TRUE(settled.value("value").isNull());
}

}  // namespace
