// "Save report": the save dialog opened from the page, the kind of file it makes, and the core's
// text written to the chosen file, or the reason it could not be.

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include "AppWindow.hpp"
#include "ReportFile.hpp"
#include "Shell.hpp"
#include "ShellTestSupport.hpp"

using namespace quenlark::shell;
using namespace shelltest;

namespace {

// Opened in binary so the CSV's \r\n endings reach the comparison unchanged. A file that cannot be
// opened reads as an empty string, so a missing report shows up as a text mismatch.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Returns nullptr while no dialog is up, which lets callers poll it with waitFor. The visibility
// check keeps a dialog that has closed but not yet been deleted from being taken for the next one.
QFileDialog* openFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

TEST(ReportFileChoice, FollowsTheExtensionOrElseTheKindOfFilePicked) {
    const auto filters = reportFileFilters();
    ASSERT_EQ(filters.size(), 2);
    // `filter` is an index into reportFileFilters(): 0 is the CSV entry, 1 the JSON one. It
    // matters when the path has no extension the report knows: "week" with 1 becomes "week.json",
    // while "week.csv" with 1 stays CSV. An unknown extension is kept and added to, so "week.txt"
    // becomes "week.txt.csv".
    struct Case {
        const char* path;
        int filter;
        const char* written;
        ReportFileFormat format;
    };
    const Case cases[] = {
        {"/home/me/week.csv", 0, "/home/me/week.csv", ReportFileFormat::Csv},
        {"/home/me/week.json", 0, "/home/me/week.json", ReportFileFormat::Json},
        {"/home/me/week.JSON", 0, "/home/me/week.JSON", ReportFileFormat::Json},
        {"/home/me/week.csv", 1, "/home/me/week.csv", ReportFileFormat::Csv},
        {"/home/me/week", 1, "/home/me/week.json", ReportFileFormat::Json},
        {"/home/me/week", 0, "/home/me/week.csv", ReportFileFormat::Csv},
        {"/home/me/week.txt", 0, "/home/me/week.txt.csv", ReportFileFormat::Csv},
    };
    for (const auto& c : cases) {
        const auto choice = reportFileChoice(QString::fromUtf8(c.path), filters[c.filter]);
        EXPECT_EQ(choice.path.toStdString(), c.written) << c.path;
        EXPECT_EQ(choice.format, c.format) << c.path;
    }
    // A range of one day is named by that day alone; a longer one carries both ends.
    EXPECT_EQ(suggestedReportFileName("2026-06-16", "2026-06-16").toStdString(), "quenlark-report-2026-06-16.csv");
    EXPECT_EQ(suggestedReportFileName("2026-06-01", "2026-06-30").toStdString(),
              "quenlark-report-2026-06-01-to-2026-06-30.csv");
}

class SaveReport : public testing::Test {
protected:
    void SetUp() override {
        // The entry runs from 23:30:00 to 00:15:30, which is 45.5 minutes, and the report shows it
        // one hour later, from 00:30 to 01:15. That shift moves its start from the 15th to the
        // 16th, so asking for the 16th alone must still find it.
        sqlite(fixture.databasePath(),
               "INSERT INTO sprints (id, is_current) VALUES (1, 1);"
               "INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, '=HYPERLINK(\"http://x\",\"y\")');"
               "INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES "
               "(1, 'night, shift', '2026-06-15 23:30:00', '2026-06-16 00:15:30');");
    }

    ShellFixture fixture;
    // The page test pastes this into a single-quoted JavaScript string, so it must hold no
    // apostrophe or backslash.
    const std::string args = R"({"sprintId":1,"fromDay":"2026-06-16","toDay":"2026-06-16"})";
    // The task text begins with "=", so the CSV puts an apostrophe before it to keep a spreadsheet
    // from reading it as a formula. Its inner quotes are doubled, and the note is quoted because
    // of its comma.
    const std::string csv =
        "Task,Sub-task,Date,Start,End,Minutes,Note\r\n"
        "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,2026-06-16,00:30,01:15,46,\"night, shift\"\r\n";
};

TEST_F(SaveReport, WritesTheCoresTextForTheFormat) {
    const auto folder = fixture.dir().path();
    const auto csvPath = QString::fromStdString((folder / "week.csv").string());
    EXPECT_EQ(writeReportFile(fixture.shell().config(), args, {csvPath, ReportFileFormat::Csv}), std::nullopt);
    EXPECT_EQ(readFile(folder / "week.csv"), csv);
    EXPECT_EQ(std::filesystem::status(folder / "week.csv").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a saved report is the user's alone";

    const auto jsonPath = QString::fromStdString((folder / "week.json").string());
    EXPECT_EQ(writeReportFile(fixture.shell().config(), args, {jsonPath, ReportFileFormat::Json}), std::nullopt);
    const auto json = nlohmann::json::parse(readFile(folder / "week.json"));
    // JSON carries the task text as stored, without the apostrophe the CSV adds.
    EXPECT_EQ(json["entries"][0]["task"], "=HYPERLINK(\"http://x\",\"y\")");
    // The range total is the card as shown: 45.5 minutes of entries read "46m".
    EXPECT_EQ(json["report"]["total_seconds"], 2760);
}

TEST_F(SaveReport, SaysWhyAFileCouldNotBeWrittenAndKeepsTheOldOne) {
    const auto folder = fixture.dir().path();
    const auto missing = QString::fromStdString((folder / "no-such-folder" / "week.csv").string());
    const auto failure = writeReportFile(fixture.shell().config(), args, {missing, ReportFileFormat::Csv});
    // Has to be an ASSERT, as the next line dereferences the optional. Only the start of the
    // message is compared there; the reason after the colon is left open.
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith("cannot write " + missing + ": ")) << failure->toStdString();

    // The core's refusal reaches the caller as it is, and the earlier file stays whole.
    const auto kept = folder / "kept.csv";
    // The temporary stream closes at the end of this statement, so "earlier" is on disk before the
    // refused save begins.
    std::ofstream(kept) << "earlier";
    const auto refused = writeReportFile(fixture.shell().config(), R"({"sprintId":1,"fromDay":"16/06/2026","toDay":"2026-06-16"})",
                                         {QString::fromStdString(kept.string()), ReportFileFormat::Csv});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->toStdString(), "invalid args `fromDay` for command `get_report_text`: expected a day written yyyy-MM-dd");
    EXPECT_EQ(readFile(kept), "earlier");
}

TEST_F(SaveReport, FromThePageThroughTheSaveDialog) {
    AppWindow* window = fixture.openWindow("report");
    ASSERT_NE(window, nullptr);
    QWebEnginePage* page = window->view()->page();
    const auto target = fixture.dir().path() / "picked";

    // Picked without an extension under "JSON file": written as JSON, and the path answered.
    evalJs(page, QStringLiteral("record('saved', call('saveReport', '%1')); true").arg(QString::fromStdString(args)));
    // The script returns at once while the save waits for the user, so the dialog has to be polled
    // for.
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = openFileDialog()) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Save report");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->parentWidget(), window);
    // The page still runs while the dialog is open.
    EXPECT_EQ(evalJs(page, "1 + 1").toInt(), 2);
    // Without this choice the bare name "picked" would not become "picked.json".
    dialog->selectNameFilter(reportFileFilters()[1]);
    // Typed into the dialog's name field, as a user does.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(target.string()));
    // QFileDialog makes accept() protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    QVariantMap settled;
    ASSERT_TRUE(waitFor([&] {
        // Until the page has recorded a result this is null, which converts to an empty map and
        // keeps the wait going.
        settled = evalJs(page, "window.results.saved || null").toMap();
        return !settled.isEmpty();
    }));
    ASSERT_TRUE(settled.value("ok").toBool()) << settled.value("error").toString().toStdString();
    EXPECT_EQ(settled.value("value").toString().toStdString(), target.string() + ".json");
    EXPECT_EQ(nlohmann::json::parse(readFile(target.string() + ".json"))["entries"].size(), 1u);

    // Cancelled: null, and nothing written.
    evalJs(page, QStringLiteral("record('cancelled', call('saveReport', '%1')); true").arg(QString::fromStdString(args)));
    ASSERT_TRUE(waitFor([&] { return (dialog = openFileDialog()) != nullptr; }));
    EXPECT_EQ(dialog->selectedFiles().value(0).section('/', -1).toStdString(), "quenlark-report-2026-06-16.csv");
    dialog->reject();
    ASSERT_TRUE(waitFor([&] {
        settled = evalJs(page, "window.results.cancelled || null").toMap();
        return !settled.isEmpty();
    }));
    // Cancelling is a successful call with a null value, not an error the page has to handle.
    EXPECT_TRUE(settled.value("ok").toBool());
    EXPECT_TRUE(settled.value("value").isNull());
}

}  // namespace
