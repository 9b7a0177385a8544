// The application menu: its tree, the handler's six ids, the clipboard import it starts, and
// the tray's handler.

#include <QAction>
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QTimeZone>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AppMenu.hpp"
#include "AppWindow.hpp"
#include "Bridge.hpp"
#include "ClipboardImport.hpp"
#include "Dialogs.hpp"
#include "MenuHandler.hpp"
#include "Shell.hpp"
#include "ShellTestSupport.hpp"
#include "Tray.hpp"
#include "WindowManager.hpp"

using namespace quenlark::shell;
using namespace shelltest;

namespace {

// Drives a whole shell, opened by ShellFixture, through its menu and tray and checks what comes
// out: events recorded by the pages, windows, message boxes and database rows. Most handler tests
// call the menu handler directly with an id and the window it came from, then wait with waitFor,
// since results arrive later through the event loop. Where nothing should happen, a condition that
// is never true lets a fixed time pass before the checks. Titles are compared through plain(),
// which strips the mnemonic ampersands, so it suits only titles without a literal ampersand.
QString plain(QString title) { return title.remove(u'&'); }

// --- the tree -------------------------------------------------------------------------------

struct ItemCase {
    const char* submenu;
    const char* title;
    const char* id;
    const char* shortcut;  // portable text, "" for none
};

// The rows only read the menu bar, so one shell and one window serve the whole suite. The pointers
// are static because googletest builds a new MenuItems object for each row.
class MenuItems : public testing::TestWithParam<ItemCase> {
protected:
    static ShellFixture* fixture;
    static AppWindow* window;
    // An assertion on the window is left to each test: if openWindow gives null, every row reports
    // it instead of crashing.
    static void SetUpTestSuite() {
        fixture = new ShellFixture;
        window = fixture->openWindow("main");
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
};
ShellFixture* MenuItems::fixture = nullptr;
AppWindow* MenuItems::window = nullptr;

TEST_P(MenuItems, SitInTheirSubmenuWithTheirIdAndAccelerator) {
    const auto& [submenu, title, id, shortcut] = GetParam();
    ASSERT_NE(window, nullptr);
    QMenu* menu = nullptr;
    // Submenus are found by visible title, while the items inside them are found by object name,
    // which holds the id that the handler receives.
    for (QAction* top : window->menuBar()->actions()) {
        if (plain(top->text()) == QLatin1String(submenu)) menu = top->menu();
    }
    ASSERT_NE(menu, nullptr) << submenu;
    QAction* found = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String(id)) found = action;
    }
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(plain(found->text()).toStdString(), title);
    // Portable text spells a shortcut the same on each platform, and an empty sequence becomes "",
    // so rows without an accelerator go through the same comparison.
    EXPECT_EQ(found->shortcut().toString(QKeySequence::PortableText).toStdString(), shortcut);
    EXPECT_TRUE(found->isEnabled());
    EXPECT_FALSE(found->isCheckable());
}

// The id doubles as the test name, so each id in the table must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuItems,
    testing::Values(ItemCase{"Quenlark", "Preferences...", "OpenPreferences", "Ctrl+,"},
                    ItemCase{"File", "New task", "NewTask", "Ctrl+N"},
                    ItemCase{"File", "New sprint from clipboard", "ImportNewSprintFromClipboard", ""},
                    ItemCase{"File", "New sprint", "NewSprint", ""},
                    ItemCase{"File", "Export data...", "ExportData", ""},
                    ItemCase{"File", "Import data...", "ImportData", ""},
                    ItemCase{"Edit", "Find", "FindTask", "Ctrl+F"},
                    ItemCase{"View", "Generate Report", "GenerateReport", "Ctrl+G"},
                    ItemCase{"Help", "Keyboard shortcuts", "ShowKeyboardShortcuts", ""}),
    [](const auto& info) { return std::string(info.param.id); });

// Reads the tree as data, with no window or fixture. Each submenu is flattened to one line, so a
// moved item, a lost separator or a changed order shows up as a difference in text.
TEST(MenuTree, HasFiveSubmenusInOrderWithTheNativeItems) {
    const auto& tree = appMenuTree();
    ASSERT_EQ(tree.size(), 5u);
    std::vector<std::string> layout;
    for (const auto& submenu : tree) {
        std::string line = plain(submenu.title).toStdString() + ":";
        for (const auto& entry : submenu.entries) {
            // A separator has no id worth comparing and is written as a bar, as in "Edit: undo
            // redo | cut copy paste | FindTask selectAll".
            line += " " + (entry.kind == MenuEntry::Kind::Separator ? std::string("|")
                                                                    : entry.id.toStdString());
        }
        layout.push_back(line);
    }
    EXPECT_EQ(layout, (std::vector<std::string>{
                          "Quenlark: OpenPreferences about",
                          "File: NewTask ImportNewSprintFromClipboard NewSprint | ExportData ImportData | hide hideOthers "
                          "closeWindow | quit",
                          "Edit: undo redo | cut copy paste | FindTask selectAll",
                          "View: GenerateReport",
                          "Help: ShowKeyboardShortcuts",
                      }));
}

TEST(MenuTree, KeyboardShortcutsListEveryAcceleratorAndThePagesKeys) {
    const QString text = keyboardShortcutsText();
    for (const auto& submenu : appMenuTree()) {
        for (const auto& entry : submenu.entries) {
            if (entry.shortcut.isEmpty()) continue;
            // The colon and space are part of the search so that a shortcut counts only when it
            // heads its explanation, as in "Ctrl+N: ", not when it is merely mentioned.
            EXPECT_TRUE(text.contains(entry.shortcut.toString(QKeySequence::NativeText) + QStringLiteral(": ")))
                << entry.id.toStdString();
        }
    }
    // These keys are not taken from the menu tree, so the loop above cannot cover them.
    for (const char* key : {"Escape:", "Enter:", "Alt+Up"}) EXPECT_TRUE(text.contains(QLatin1String(key))) << key;
}

// --- the handler ----------------------------------------------------------------------------

class MenuHandlerTest : public testing::Test {
protected:
    // Two windows are needed to tell an event sent to all of them from one sent to a single page.
    // A fatal failure here makes googletest skip the test body, so tests may use both pointers
    // unchecked.
    void SetUp() override {
        main = fixture.openWindow("main");
        ASSERT_NE(main, nullptr);
        other = fixture.openWindow("other");
        ASSERT_NE(other, nullptr);
    }

    // Events seen by a window's page, as ["name", payload] JSON texts.
    std::vector<std::string> eventsIn(AppWindow* window) {
        // Each event is turned into JSON text inside the page, so name, payload and the difference
        // between null and a missing value can be compared as one exact string.
        const auto list = evalJs(window->view()->page(),
                                 "window.events.map((e) => JSON.stringify(e))").toStringList();
        std::vector<std::string> events;
        for (const auto& event : list) events.push_back(event.toStdString());
        return events;
    }

    // Waits for each window in turn. The count is a running total since the page loaded, because
    // nothing clears the list: after a second command, ask for 2. A timeout is a fatal failure but
    // returns only from this helper, so the caller carries on.
    void waitForEvents(std::size_t count) {
        for (auto* window : {main, other}) {
            ASSERT_TRUE(waitFor([&] { return eventsIn(window).size() >= count; }))
                << window->label().toStdString();
        }
    }

    ShellFixture fixture;
    AppWindow* main = nullptr;
    AppWindow* other = nullptr;
};

struct EventCase {
    const char* id;
    const char* event;
};

// The base is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class MenuEvents : public MenuHandlerTest, public testing::WithParamInterface<EventCase> {};

TEST_P(MenuEvents, ReachEveryWindowWhicheverWasFocused) {
    // The command is given as coming from the second window, so an event that went only to the
    // main window, or only to the sender, would fail the loop below.
    fixture.shell().menu().handle(QString::fromUtf8(GetParam().id), other);
    waitForEvents(1);
    for (auto* window : {main, other}) {
        EXPECT_EQ(eventsIn(window), std::vector<std::string>{GetParam().event});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuEvents,
                         testing::Values(EventCase{"NewTask", R"(["task:new",null])"},
                                         EventCase{"FindTask", R"(["task:find",null])"}),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(MenuHandlerTest, NewSprintCreatesACurrentSprintAndAnnouncesIt) {
    fixture.shell().menu().handle("NewSprint", main);
    // The first sprint must be announced before the second is asked for, so that ids and events
    // have a fixed order.
    waitForEvents(1);
    fixture.shell().menu().handle("NewSprint", main);
    waitForEvents(2);
    // Read from the window that did not send the command, which shows that the announcement goes
    // beyond the sender.
    EXPECT_EQ(eventsIn(other), (std::vector<std::string>{R"(["sprint:load",{"sprintId":1}])",
                                                         R"(["sprint:load",{"sprintId":2}])"}));
    // The output has one line per row with columns split by a bar: sprint 1 has lost the current
    // flag and sprint 2 holds it, so exactly one is current.
    EXPECT_EQ(sqlite(fixture.databasePath(), "select id, is_current from sprints order by id")
                  .toStdString(),
              "1|0\n2|1");
}

// New sprint's own failure (a lock another connection holds past the busy timeout) reaches the
// user in the "Error" dialog, as the import's does; nothing is created and no event is sent.
TEST_F(MenuHandlerTest, AFailedNewSprintShowsItsErrorInTheErrorDialog) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.databasePath().c_str(), &holder), SQLITE_OK);
    // An exclusive transaction takes its lock at once, without waiting for a write, so the shell's
    // own connection is shut out before the command is given.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Capturing starts before the command, as the message may be printed at any moment up to the
    // appearance of the dialog.
    testing::internal::CaptureStderr();
    fixture.shell().menu().handle("NewSprint", main);
    QMessageBox* error = nullptr;
    // The assignment inside the condition keeps the box that ended the wait, so it need not be
    // looked up again.
    ASSERT_TRUE(waitFor([&] { return (error = openMessageBox()) != nullptr; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error->windowTitle().toStdString(), "Error");
    EXPECT_NE(error->text().toStdString().find("database is locked"), std::string::npos)
        << error->text().toStdString();
    EXPECT_NE(err.find(error->text().toStdString()), std::string::npos) << "and on standard error";
    EXPECT_EQ(error->parentWidget(), main);
    EXPECT_EQ(error->buttons().size(), 1);
    error->buttons().front()->click();

    // The lock has to go before the count below is read through yet another connection. The pause
    // after it gives a sprint created late, or an event sent late, time to show up.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(eventsIn(main).empty());
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*) from sprints").toStdString(), "0");
}

// Searches the menu bar's descendants by object name at any depth and gives null when there is no
// such action.
QAction* editAction(AppWindow* window, const char* name) {
    return window->menuBar()->findChild<QAction*>(QLatin1String(name));
}

// The Edit menu's Undo and Redo name what the page will take back, grey out with nothing to
// take back, and a press reaches the page of that window alone.
TEST_F(MenuHandlerTest, UndoAndRedoFollowTheirWindowsPage) {
    QAction* undo = editAction(main, "undo");
    QAction* redo = editAction(main, "redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    // The keys go to the page, which knows whether a field's text or its history is meant.
    EXPECT_EQ(undo->shortcutContext(), Qt::WidgetShortcut);

    // Passes the labels the way a page would: a text names the step, and an empty string means
    // there is nothing to redo.
    main->bridge()->setEditMenu(QStringLiteral("Undo Rename \"R&D\""), QString());
    // Qt reads a single ampersand in a menu text as a mnemonic mark, so the one in R&D has to be
    // doubled to be drawn.
    EXPECT_EQ(undo->text().toStdString(), "Undo Rename \"R&&D\"");
    EXPECT_TRUE(undo->isEnabled());
    // With an empty label the item falls back to its bare name and is disabled, rather than
    // showing an empty text.
    EXPECT_EQ(plain(redo->text()).toStdString(), "Redo");
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(editAction(other, "redo")->isEnabled()) << "the other window keeps its own";

    undo->trigger();
    ASSERT_TRUE(waitFor([&] { return eventsIn(main).size() >= 1; }));
    EXPECT_EQ(eventsIn(main), std::vector<std::string>{R"(["edit:undo",null])"});
    editAction(other, "redo")->trigger();
    ASSERT_TRUE(waitFor([&] { return eventsIn(other).size() >= 1; }));
    EXPECT_EQ(eventsIn(other), std::vector<std::string>{R"(["edit:redo",null])"});
    // Checked last, so that the redo pressed in the other window would be seen here if it had
    // leaked into this page.
    EXPECT_EQ(eventsIn(main).size(), 1u);
}

TEST(MenuTree, KeyboardShortcutsListTheUndoAndTrackingKeys) {
    const QString text = keyboardShortcutsText();
    for (const char* key : {"Ctrl+Z: Undo", "Ctrl+Y: Redo", "Space: start or stop"}) {
        EXPECT_TRUE(text.contains(QLatin1String(key))) << key << "\n" << text.toStdString();
    }
}

// The window's own title and the title of the document loaded in it are separate columns, because
// the first is checked at once and the second only after the page has loaded.
struct WindowCase {
    const char* id;
    const char* label;
    const char* title;
    const char* pageTitle;
    int width;
    int height;
};

class MenuWindows : public MenuHandlerTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(MenuWindows, OpenOnceAndAreFocusedAfterwards) {
    const auto& [id, label, title, pageTitle, width, height] = GetParam();
    fixture.shell().menu().handle(QString::fromUtf8(id), main);
    // No waiting comes before this lookup: the window has to be registered under its label by the
    // time handle() returns.
    AppWindow* window = fixture.shell().windows().find(QString::fromUtf8(label));
    ASSERT_NE(window, nullptr) << label;
    EXPECT_EQ(window->windowTitle().toStdString(), title);
    // The size is that of the central widget, so the menu bar does not eat into the 800 by 600 or
    // 500 by 600 meant for the page.
    EXPECT_EQ(window->centralWidget()->size(), QSize(width, height));
    EXPECT_TRUE(waitForLoad(window->view()->page(), QString::fromUtf8(pageTitle)));

    fixture.shell().menu().handle(QString::fromUtf8(id), main);
    EXPECT_EQ(fixture.shell().windows().find(QString::fromUtf8(label)), window);
    // Three windows are the two from SetUp and this one; a second copy would make four.
    EXPECT_EQ(fixture.shell().windows().all().size(), 3);

    // Closed, it comes back as a new window with a fresh page.
    window->close();
    fixture.shell().menu().handle(QString::fromUtf8(id), main);
    // Looked up afresh and not compared with the old pointer, which may be dangling after close()
    // and whose address a new window could happen to reuse.
    AppWindow* reopened = fixture.shell().windows().find(QString::fromUtf8(label));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->windowTitle().toStdString(), title);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuWindows,
    testing::Values(WindowCase{"GenerateReport", "external", "Report", "test report", 800, 600},
                    WindowCase{"OpenPreferences", "preferences", "Quenlark Preferences",
                               "test preferences", 500, 600}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(MenuHandlerTest, IdsAreCaseSensitiveAndUnknownOnesDoNothing) {
    // Besides wrong capitals and the empty id, the list holds "quit", which is a real menu id but
    // not one that this handler acts on.
    for (const char* id : {"newtask", "NEWTASK", "findTask", "newSprint", "generatereport",
                           "openPreferences", "importNewSprintFromClipboard", "", "quit"}) {
        fixture.shell().menu().handle(QString::fromUtf8(id), main);
    }
    // One wait serves all the ids, since any of them having an effect would break the checks
    // below.
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(eventsIn(main).empty());
    EXPECT_EQ(fixture.shell().windows().all().size(), 2);
    EXPECT_EQ(openMessageBox(), nullptr);
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*) from sprints").toStdString(), "0");
}

// --- the clipboard import -------------------------------------------------------------------

class ClipboardImportTest : public MenuHandlerTest {
protected:
    // Gives null on a timeout, so callers assert on the result before they use it.
    QMessageBox* waitForBox() {
        QMessageBox* box = nullptr;
        waitFor([&] { return (box = openMessageBox()) != nullptr; });
        return box;
    }
    // The box must offer the button asked for, because button() returns null for one it does not
    // have.
    void press(QMessageBox* box, QMessageBox::StandardButton which) {
        box->button(which)->click();
    }
};

TEST_F(ClipboardImportTest, ConfirmedRowsBecomeANewCurrentSprintInOrder) {
    // Six lines of input give three tasks. The empty and the blank line are skipped and the "0,
    // Untitled Task" row is left out. The last filled column is the task, so "1.5, Design, Review"
    // becomes Review at 90 minutes, and the trailing tabs after "Fix login" do not hide its text.
    // The carriage return is dropped too.
    QGuiApplication::clipboard()->setText("2\tWrite the docs\r\n\n   \n1.5\tDesign\tReview\n0\tUntitled Task\n0.25\t\tFix login\t\t");
    // The spy is connected before the command so that the signal cannot slip past it.
    QSignalSpy imported(&fixture.shell().clipboardImport(), &ClipboardImport::imported);
    fixture.shell().menu().handle("ImportNewSprintFromClipboard", main);

    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle().toStdString(), "Confirm Import");
    EXPECT_EQ(box->text().toStdString(), "Create new sprint with 3 tasks?");
    // Beside the question, what will be created, as plain text.
    EXPECT_EQ(box->informativeText().toStdString(),
              "Estimate (first column, in hours) and task (last column):\n2h \u00B7 Write the docs\n"
              "1h 30m \u00B7 Review\n15m \u00B7 Fix login");
    // Qt gives this inner label its object name; there is no public accessor for it, and its
    // format decides whether markup in the clipboard would be rendered.
    auto* preview = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->parentWidget(), main);
    press(box, QMessageBox::Yes);

    ASSERT_TRUE(waitFor([&] { return imported.size() == 1; }));
    const int sprintId = imported.front().at(0).toInt();
    EXPECT_EQ(sprintId, 1);
    waitForEvents(1);
    EXPECT_EQ(eventsIn(other), std::vector<std::string>{R"(["sprint:load",{"sprintId":1}])"});
    // The hours are stored as whole minutes, so 2, 1.5 and 0.25 become 120, 90 and 15, and
    // positions count from 0 in clipboard order. The column name order is quoted because it is an
    // SQL keyword.
    EXPECT_EQ(sqlite(fixture.databasePath(),
                     "select \"order\", text, time_estimate_in_minutes from tasks where sprint_id = 1 "
                     "order by \"order\"")
                  .toStdString(),
              "0|Write the docs|120\n1|Review|90\n2|Fix login|15");
    EXPECT_EQ(sqlite(fixture.databasePath(), "select is_current from sprints where id = 1")
                  .toStdString(),
              "1");
}

TEST_F(ClipboardImportTest, AnsweringNoCreatesNothing) {
    QGuiApplication::clipboard()->setText("2\tWrite the docs\n");
    fixture.shell().menu().handle("ImportNewSprintFromClipboard", main);
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    press(box, QMessageBox::No);
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(eventsIn(main).empty());
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*) from sprints").toStdString(), "0");
}

// The import's own failure (here a lock another process holds past the busy timeout) reaches
// the user in the "Error" dialog with the import's message, not only standard error.
TEST_F(ClipboardImportTest, AFailedImportShowsItsErrorInTheErrorDialog) {
    // Hides the fixture's window of the same name for the rest of this test: here it is the
    // connection that holds the lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.databasePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QGuiApplication::clipboard()->setText("2\tWrite the docs\n1\tReview\n");
    QSignalSpy imported(&fixture.shell().clipboardImport(), &ClipboardImport::imported);
    fixture.shell().menu().handle("ImportNewSprintFromClipboard", main);
    // The question still appears while the database is locked; the import runs into the lock only
    // after Yes.
    QMessageBox* confirm = waitForBox();
    ASSERT_NE(confirm, nullptr);
    testing::internal::CaptureStderr();
    press(confirm, QMessageBox::Yes);

    QMessageBox* error = nullptr;
    // The title is checked as well, because the confirmation may still be the open box on the
    // first passes and would otherwise be taken for the error.
    ASSERT_TRUE(waitFor([&] {
        error = openMessageBox();
        return error && error->windowTitle() == QLatin1String("Error");
    }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(error->text().toStdString().find("database is locked"), std::string::npos)
        << error->text().toStdString();
    EXPECT_NE(err.find(error->text().toStdString()), std::string::npos) << "and on standard error";
    EXPECT_EQ(error->parentWidget(), main);
    ASSERT_TRUE(waitFor([&] { return imported.size() == 1; }));
    // The signal is sent on failure too, with -1 in place of a sprint id, so listeners learn that
    // the import has ended.
    EXPECT_EQ(imported.front().at(0).toInt(), -1);
    error->buttons().front()->click();

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(eventsIn(main).empty());
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*) from tasks").toStdString(), "0");
}

// The message is compared whole, so a change to its wording has to be made here as well.
struct ErrorCase {
    const char* name;
    const char* clipboard;
    const char* message;
};

class ClipboardErrors : public ClipboardImportTest,
                        public testing::WithParamInterface<ErrorCase> {};

TEST_P(ClipboardErrors, ShowAnErrorDialogAndCreateNothing) {
    const auto& [name, clipboard, message] = GetParam();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(clipboard));
    fixture.shell().menu().handle("ImportNewSprintFromClipboard", main);
    // The first box is already the error: text that cannot be parsed never gets as far as the
    // confirmation.
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->windowTitle().toStdString(), "Error");
    EXPECT_EQ(box->text().toStdString(), message);
    EXPECT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(eventsIn(main).empty());
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*) from sprints").toStdString(), "0");
}

// A row needs two to five columns, and the cases sit just outside that range at one and six. In
// "oneColumn" the first row is good, which shows that one bad row rejects the whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardErrors,
    testing::Values(
        ErrorCase{"empty", "", "The clipboard holds no text to import."},
        ErrorCase{"oneColumn", "2\tFine\nOnly one column\n",
                  "Could not parse TSV. Rows must be between 2-5 columns long. First column "
                  "should be the time estimate in hours and the last column should be the task "
                  "description."},
        ErrorCase{"sixColumns", "1\ta\tb\tc\td\te\n",
                  "Could not parse TSV. Rows must be between 2-5 columns long. First column "
                  "should be the time estimate in hours and the last column should be the task "
                  "description."}),
    [](const auto& info) { return std::string(info.param.name); });

// Text from a file, the clipboard or a page is shown as written in every dialog: markup in it
// draws nothing (no bold, no link to follow, no image fetched).
TEST_F(ClipboardImportTest, DialogsShowMarkupAsPlainText) {
    const char* texts[] = {
        "<b>bold</b> from the file",
        "<a href=\"https://example.com\">a link</a>",
        "<img src=\"file:///etc/hostname\">",
        "<table><tr><td>cell</td></tr></table> & more",
    };
    for (const char* text : texts) {
        // Both ways of opening a dialog are covered, as each could set the text format by itself.
        // Only the second fills the informative text, hence the extra check below.
        for (bool error : {true, false}) {
            if (error) {
                showErrorDialog(main, nullptr, QString::fromUtf8(text));
            } else {
                DialogRequest request;
                request.title = QStringLiteral("Import failed");
                request.text = QString::fromUtf8(text);
                request.informativeText = QString::fromUtf8(text);
                openDialog(main, request, nullptr, {});
            }
            QMessageBox* box = waitForBox();
            ASSERT_NE(box, nullptr) << text;
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << text;
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << text;
            // The text must come through unchanged as well: escaping the markup would also stop it
            // from rendering but would show the user entities such as &lt;.
            EXPECT_EQ(label->text().toStdString(), text);
            if (!error) {
                auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                ASSERT_NE(informative, nullptr) << text;
                EXPECT_EQ(informative->textFormat(), Qt::PlainText) << text;
                EXPECT_EQ(informative->text().toStdString(), text);
            }
            box->buttons().front()->click();
            // The box must be gone before the next round, or waitForBox would return this one
            // again and compare it with the wrong text.
            waitFor([] { return openMessageBox() == nullptr; });
        }
    }
}

// --- the tray -------------------------------------------------------------------------------

TEST(TrayIcon, ShowsThePackagedTemplateGlyphWithOneQuitItem) {
    // The tray is not attached to a shell here, so its menu holds nothing but Quit, with no items
    // for tracking.
    Tray tray(quenlark::appConfig());
    EXPECT_FALSE(tray.icon()->icon().isNull()) << "the tray glyph is packaged";
    EXPECT_TRUE(tray.icon()->icon().isMask());
    EXPECT_TRUE(tray.icon()->toolTip().isEmpty());
    ASSERT_EQ(tray.menu()->actions().size(), 1);
    EXPECT_EQ(tray.menu()->actions().front()->objectName().toStdString(), "quit");
    EXPECT_EQ(tray.menu()->actions().front()->text().toStdString(), "Quit");
    EXPECT_FALSE(QIcon(QStringLiteral(":/icons/icon.png")).isNull()) << "the application icon too";
}

// The set of items changes as tracking starts and stops, so the tests look an item up anew at each
// step instead of keeping a pointer. Null means that the item is not offered, which the tests also
// use as a check.
QAction* trayItem(Tray& tray, const QString& id) {
    for (QAction* action : tray.menu()->actions())
        if (action->objectName() == id) return action;
    return nullptr;
}

TEST(TrayTimer, ShowsTheTrackedTaskStopsItAndOffersItAgain) {
    ShellFixture fixture;
    // Set up before the tray is attached, so it finds a task already being tracked. The start lies
    // 65 minutes and 10 seconds back, which reads as 1h 5m and leaves 50 seconds before the text
    // would turn to 1h 6m.
    sqlite(fixture.databasePath(),
           "insert into sprints (id, is_current) values (1, 1);"
           "insert into tasks (id, sprint_id, text) values (1, 1, 'Write & review');"
           "update sprints set active_task_id = 1, active_task_started_at = datetime('now', '-65 minutes', '-10 seconds');");
    Tray tray(quenlark::appConfig());
    tray.attach(fixture.shell());
    ASSERT_TRUE(waitFor([&] { return trayItem(tray, "stop") != nullptr; }));
    EXPECT_EQ(trayItem(tray, "tracking")->text().toStdString(), "Tracking Write && review \u2014 1h 5m");
    EXPECT_FALSE(trayItem(tray, "tracking")->isEnabled());

    trayItem(tray, "stop")->trigger();
    // The number in the id is that of the task, so the task just stopped is offered for another
    // start.
    ASSERT_TRUE(waitFor([&] { return trayItem(tray, "start:1") != nullptr; }));
    // There is a single sprint, so the cross join keeps the count equal to the number of time
    // entries. "1|none" means that stopping wrote one entry and cleared the active task.
    EXPECT_EQ(sqlite(fixture.databasePath(), "select count(*), ifnull(max(s.active_task_id), 'none') from time_entries, sprints s")
                  .trimmed().toStdString(),
              "1|none");
    EXPECT_EQ(trayItem(tray, "tracking")->text().toStdString(), "Not tracking");
    EXPECT_EQ(trayItem(tray, "stop"), nullptr);
    EXPECT_EQ(tray.menu()->actions().back()->objectName().toStdString(), "quit");

    trayItem(tray, "start:1")->trigger();
    ASSERT_TRUE(waitFor([&] { return trayItem(tray, "stop") != nullptr; }));
    EXPECT_EQ(sqlite(fixture.databasePath(), "select active_task_id from sprints").trimmed().toStdString(), "1");
}

// Seconds are cut off, not rounded: 08:54:59 to 10:00 is 65 minutes and 1 second, shown as 1h 5m.
// Hours run on past a day, a start in the future counts as 0m, and a text that is no time gives an
// empty string.
TEST(TrayTimer, ElapsedTextInHoursAndMinutes) {
    struct Case {
        const char* start;
        const char* text;
    };
    // The current time is passed in, which keeps the expected texts fixed, and it is in UTC
    // because that is how the start texts are read.
    QDateTime utcNow(QDate(2026, 6, 15), QTime(10, 0), QTimeZone::utc());
    for (const Case& c : {Case{"2026-06-15 09:59:30", "0m"}, Case{"2026-06-15 09:00:00", "1h 0m"},
                          Case{"2026-06-15 08:54:59", "1h 5m"}, Case{"2026-06-14 10:00:00", "24h 0m"},
                          Case{"2026-06-15 10:05:00", "0m"}, Case{"not a time", ""}})
        EXPECT_EQ(trayElapsedText(QString::fromLatin1(c.start), utcNow).toStdString(), c.text) << c.start;
}

TEST(TrayHandler, QuitEndsTheProcessAtOnceWithStatusZero) {
    // The statement runs in a child process, so the test program outlives the exit it checks for.
    EXPECT_EXIT(Tray::handleMenuItem("quit"), testing::ExitedWithCode(0), "");
}

TEST(TrayHandler, OtherItemsAndIconClicksDoNotEndIt) {
    testing::internal::CaptureStdout();
    Tray::handleMenuItem("Quit");
    Tray::handleMenuItem("");
    Tray::handleIconClick();
    // The three calls print a single line between them. Reaching this check at all shows that
    // "Quit" with a capital letter is not taken for the real id.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tray item not implemented\n");
}

}  // namespace
