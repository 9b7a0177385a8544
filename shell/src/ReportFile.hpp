#pragma once
// "Save report": the file the user picks in the save dialog, holding the text the core wrote
// for the report (get_report_text), as CSV or JSON.
#include <optional>

#include <QString>
#include <QStringList>

#include <quenlark/config.hpp>

namespace quenlark::shell {

enum class ReportFileFormat { Csv, Json };

// The save dialog's kinds of file, CSV first.
QStringList reportFileFilters();

// The name the dialog suggests: "quenlark-report-<from>-to-<to>.csv" (one day: its date only).
QString suggestedReportFileName(const QString& fromDay, const QString& toDay);

struct ReportFileChoice {
    QString path;  // with the extension of its format
    ReportFileFormat format = ReportFileFormat::Csv;
};

// The format follows the file's extension (".csv", ".json", any case); a name without one of
// them gets the extension of the kind of file picked in the dialog.
ReportFileChoice reportFileChoice(const QString& chosenPath, const QString& selectedFilter);

// Asks the core for the report's text (`argsJson` holds sprintId, fromDay and toDay) and
// replaces the file with it in one step (a failed write leaves any earlier file as it was).
// Answers the failure's text, or nothing when the file was written. Runs on the database
// thread, off the window's.
std::optional<QString> writeReportFile(const AppConfig& config, const std::string& argsJson,
                                       const ReportFileChoice& choice);

}  // namespace quenlark::shell
