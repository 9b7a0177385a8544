/*
 * Turns the save dialog's answer into a path and a format, then fetches the report's text from the
 * core and puts it on disk. The filter strings offered to the dialog are the ones the chosen
 * filter is later compared with, and the resulting choice gives the write both its path and its
 * format. Nothing is remembered between calls; a std::exception from the core or the write comes
 * back as text.
 */
#include "ReportFile.hpp"

#include <cstdint>

#include <QFileInfo>
#include <QFile>

#include <nlohmann/json.hpp>
#include <quenlark/atomic_file.hpp>
#include <quenlark/commands.hpp>
#include <quenlark/london_clock.hpp>

namespace quenlark::shell {

namespace {

const QString kCsvFilter = QStringLiteral("CSV file (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON file (*.json)");

}  // namespace

QStringList reportFileFilters() { return {kCsvFilter, kJsonFilter}; }

QString suggestedReportFileName(const QString& fromDay, const QString& toDay) {
    QString name = QStringLiteral("quenlark-report-") + fromDay;
    if (toDay != fromDay) name += QStringLiteral("-to-") + toDay;
    return name + QStringLiteral(".csv");
}

// The extension is added to the whole name, never swapped in: "report.txt" with the CSV filter
// becomes "report.txt.csv". A typed ".json" wins over a selected CSV filter, and any filter text
// other than kJsonFilter means CSV.
ReportFileChoice reportFileChoice(const QString& chosenPath, const QString& selectedFilter) {
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    if (suffix == QLatin1String("csv")) return {chosenPath, ReportFileFormat::Csv};
    if (suffix == QLatin1String("json")) return {chosenPath, ReportFileFormat::Json};
    if (selectedFilter == kJsonFilter) return {chosenPath + QStringLiteral(".json"), ReportFileFormat::Json};
    return {chosenPath + QStringLiteral(".csv"), ReportFileFormat::Csv};
}

std::optional<QString> writeReportFile(const AppConfig& config, const std::string& argsJson,
                                       const ReportFileChoice& choice) {
    // With exceptions off, malformed JSON gives a discarded value, which is_object() turns down as
    // well.
    auto args = nlohmann::json::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return QStringLiteral("the report to save is not described");
    // Refused in the words every command's arguments are refused in.
    const auto refused = [](const char* key, const char* expected) {
        return QStringLiteral("invalid args `%1` for command `get_report_text`: %2").arg(key, expected);
    };
    const auto day = [&](const char* key) {
        return args.contains(key) && args[key].is_string() ? parse_civil_day(args[key].get<std::string>()) : std::nullopt;
    };
    const auto fromDay = day("fromDay");
    const auto toDay = day("toDay");
    // A missing or non-integer id becomes -2^40, which lies below INT32_MIN, so the range check
    // refuses it along with ids too large for the cast to int32_t.
    const auto sprintId = args.contains("sprintId") && args["sprintId"].is_number_integer()
                              ? args["sprintId"].get<std::int64_t>()
                              : std::int64_t{-1} << 40;
    if (sprintId < INT32_MIN || sprintId > INT32_MAX) return refused("sprintId", "expected a whole number");
    if (!fromDay) return refused("fromDay", "expected a day written yyyy-MM-dd");
    if (!toDay) return refused("toDay", "expected a day written yyyy-MM-dd");
    std::string bytes;
    // The whole text is in memory before the file is touched, so a refusal here leaves an earlier
    // file alone.
    try {
        bytes = commands::get_report_text(config, static_cast<std::int32_t>(sprintId), *fromDay, *toDay,
                                          choice.format == ReportFileFormat::Json ? ReportTextFormat::Json
                                                                                  : ReportTextFormat::Csv);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());  // the core's refusal, as it is
    }

    try {
        files::write_file_atomically(QFile::encodeName(choice.path).toStdString(), bytes);
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

}  // namespace quenlark::shell
