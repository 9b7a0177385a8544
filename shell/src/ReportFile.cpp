#include "ReportFile.hpp"

#include <QFileInfo>
#include <QFile>

#include <nlohmann/json.hpp>
#include <quenlark/atomic_file.hpp>
#include <quenlark/dispatch.hpp>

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

ReportFileChoice reportFileChoice(const QString& chosenPath, const QString& selectedFilter) {
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    if (suffix == QLatin1String("csv")) return {chosenPath, ReportFileFormat::Csv};
    if (suffix == QLatin1String("json")) return {chosenPath, ReportFileFormat::Json};
    if (selectedFilter == kJsonFilter) return {chosenPath + QStringLiteral(".json"), ReportFileFormat::Json};
    return {chosenPath + QStringLiteral(".csv"), ReportFileFormat::Csv};
}

std::optional<QString> writeReportFile(const AppConfig& config, const std::string& argsJson,
                                       const ReportFileChoice& choice) {
    auto args = nlohmann::json::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return QStringLiteral("the report to save is not described");
    args["format"] = choice.format == ReportFileFormat::Json ? "json" : "csv";
    const Reply reply = dispatch(config, "get_report_text", args.dump());
    if (!reply.ok) return QString::fromStdString(reply.body);
    const auto text = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (!text.is_string()) return QStringLiteral("the core answered no text for the report");
    const auto& bytes = text.get_ref<const std::string&>();

    try {
        files::write_file_atomically(QFile::encodeName(choice.path).toStdString(), bytes);
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

}  // namespace quenlark::shell
