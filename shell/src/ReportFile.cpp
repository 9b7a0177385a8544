/*
 * Takes a report from the save dialog's answer to a file on disk. reportFileChoice settles path
 * and format together, then writeReportFile asks the core for text in that format and saves it.
 * Failures come back as text for the user, and an empty optional means success.
 */
#include "ReportFile.hpp"

#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>
#include <quenlark/dispatch.hpp>

namespace quenlark::shell {

namespace {

// Offered to the dialog and compared with its answer in reportFileChoice, so both uses must share
// the same string.
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON file (*.json)");

}  // namespace

QStringList reportFileFilters() { return {kCsvFilter, kJsonFilter}; }

QString suggestedReportFileName(const QString& fromDay, const QString& toDay) {
    QString name = QStringLiteral("quenlark-report-") + fromDay;
    if (toDay != fromDay) name += QStringLiteral("-to-") + toDay;
    return name + QStringLiteral(".csv");
}

ReportFileChoice reportFileChoice(const QString& chosenPath, const QString& selectedFilter) {
    // Just the part after the last dot counts: "week.1" has suffix "1", so with the CSV filter it
    // becomes "week.1.csv".
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    if (suffix == QLatin1String("csv")) return {chosenPath, ReportFileFormat::Csv};
    if (suffix == QLatin1String("json")) return {chosenPath, ReportFileFormat::Json};
    if (selectedFilter == kJsonFilter) return {chosenPath + QStringLiteral(".json"), ReportFileFormat::Json};
    return {chosenPath + QStringLiteral(".csv"), ReportFileFormat::Csv};
}

std::optional<QString> writeReportFile(const AppConfig& config, const std::string& argsJson,
                                       const ReportFileChoice& choice) {
    // With exceptions off, malformed text parses to a discarded value, which is no object either,
    // so one check covers both cases.
    auto args = nlohmann::json::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return QStringLiteral("the report to save is not described");
    args["format"] = choice.format == ReportFileFormat::Json ? "json" : "csv";
    const Reply reply = dispatch(config, "get_report_text", args.dump());
    if (!reply.ok) return QString::fromStdString(reply.body);
    const auto text = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (!text.is_string()) return QStringLiteral("the core answered no text for the report");
    const auto& bytes = text.get_ref<const std::string&>();

    QSaveFile file(choice.path);
    const auto failed = [&] {
        return QStringLiteral("could not write %1: %2").arg(choice.path, file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return failed();
    }
    // Until commit the bytes sit in a temporary file, which then takes the place of the chosen
    // one.
    if (!file.commit()) return failed();
    return std::nullopt;
}

}  // namespace quenlark::shell
