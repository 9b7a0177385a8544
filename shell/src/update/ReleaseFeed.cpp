/*
 * Turns the update host's JSON into a Release for one target and holds the naming rules around it.
 * parseRelease checks the description from the outside in and stops at the first thing it cannot
 * accept; worthOffering then compares versions. The target string ties the rest together: it
 * selects the platform entry, fills the endpoint address, ends the expected trusted comment and
 * picks the package's file name, so its spelling must agree in all of them. Nothing here does
 * network or file access.
 */
#include "ReleaseFeed.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

namespace quenlark::shell::update {

namespace {

// A minisign signature file is four short lines; anything much larger is not one.
constexpr qsizetype kMaxSignatureBytes = 2048;

// Leaves `release` empty and targetMissing false, so a refusal differs from both a usable release
// and one that lacks this platform.
ReleaseParse refused(QString why) {
    ReleaseParse result;
    result.error = std::move(why);
    return result;
}

}  // namespace

ReleaseParse parseRelease(const QByteArray& json, const QString& target) {
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refused(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject()) return refused(QStringLiteral("not a JSON object"));
    const auto root = document.object();

    const auto versionValue = root.value(QStringLiteral("version"));
    if (!versionValue.isString()) return refused(QStringLiteral("no version"));
    const auto version = SemanticVersion::parse(versionValue.toString().toStdString());
    if (!version) return refused(QStringLiteral("not a semantic version: ") + versionValue.toString());

    // Both fields are optional: a missing key is undefined, passes here and becomes an empty
    // string in the Release. A key that is present but null or a number is refused.
    for (const auto* key : {"notes", "date"}) {
        const auto value = root.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isString())
            return refused(QStringLiteral("%1 is not text").arg(QLatin1String(key)));
    }

    const auto platforms = root.value(QStringLiteral("platforms"));
    if (!platforms.isObject()) return refused(QStringLiteral("no platforms"));
    const auto entryValue = platforms.toObject().value(target);
    // A release may be published for some platforms only, so a missing entry is not an error.
    // Entries for other targets are not looked at, and a mistake in one of them does not affect
    // this build.
    if (entryValue.isUndefined()) {
        ReleaseParse result;
        result.targetMissing = true;
        return result;
    }
    if (!entryValue.isObject()) return refused(QStringLiteral("the entry for %1 is not an object").arg(target));
    const auto entry = entryValue.toObject();

    const auto urlValue = entry.value(QStringLiteral("url"));
    const QUrl url(urlValue.toString(), QUrl::StrictMode);
    if (!urlValue.isString() || !url.isValid() || url.isRelative() || url.host().isEmpty())
        return refused(QStringLiteral("no absolute download address for %1").arg(target));

    const auto signatureValue = entry.value(QStringLiteral("signature"));
    const auto signature = signatureValue.toString().toUtf8();
    // The limit counts UTF-8 bytes: 2048 pass, 2049 do not. The text is not parsed here; that is
    // left to verifyFile.
    if (!signatureValue.isString() || signature.isEmpty() || signature.size() > kMaxSignatureBytes)
        return refused(QStringLiteral("no signature for %1").arg(target));

    ReleaseParse result;
    result.release = Release{.version = *version,
                             .notes = root.value(QStringLiteral("notes")).toString(),
                             .date = root.value(QStringLiteral("date")).toString(),
                             .url = url,
                             .signature = signature};
    return result;
}

bool worthOffering(const SemanticVersion& offered, const SemanticVersion& current) {
    // An equal version is not newer, and build metadata does not count, so "0.8.0+build.5" is not
    // offered to "0.8.0". A build running "0.8.0" is not offered "0.9.0-rc.1", while one running
    // "0.9.0-rc.1" is offered both "0.9.0-rc.2" and "0.9.0".
    if (!(current < offered)) return false;
    return !offered.isPreRelease() || current.isPreRelease();
}

QString expectedTrustedComment(const QString& productName, const SemanticVersion& version,
                               const QString& target) {
    // Passing all three values to one arg call fills them in a single pass, so a "%1" inside a
    // value is not replaced in turn. The version is its original text, build metadata included.
    return QStringLiteral("%1 %2 %3").arg(productName.toLower(), version.toString(), target);
}

bool PackageName::matches(const QString& fileName) const {
    // An empty name must be turned away first, since an empty prefix and suffix fit every file
    // name.
    if (isEmpty() || !fileName.startsWith(prefix) || !fileName.endsWith(suffix)) return false;
    // What a semantic version may hold, and nothing that could be a path.
    static const QRegularExpression version(QStringLiteral("^[0-9A-Za-z.+-]+$"));
    const QString middle = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    return version.match(middle).hasMatch();
}

PackageName packageNameFor(const QString& productName, const QString& target) {
    const QString product = productName.toLower();
    // The names CPack gives the packages cmake/Packaging.cmake makes.
    if (target == QLatin1String("linux-x86_64")) return {product + QLatin1Char('_'), QStringLiteral("_amd64.deb")};
    if (target == QLatin1String("linux-aarch64")) return {product + QLatin1Char('_'), QStringLiteral("_arm64.deb")};
    // Both Mac architectures share one file name pattern: version 0.8.0 gives
    // "quenlark-0.8.0-Darwin.dmg" for either.
    if (target.startsWith(QLatin1String("darwin-")))
        return {product + QLatin1Char('-'), QStringLiteral("-Darwin.dmg")};
    if (target == QLatin1String("windows-x86_64")) return {product + QLatin1Char('-'), QStringLiteral("-win64.exe")};
    // The empty suffix is what PackageName::isEmpty reports for a target without packages.
    return {};
}

QString currentTarget() {
#if defined(Q_OS_MACOS)
    const QString system = QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    const QString system = QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("linux");
#else
    const QString system = QSysInfo::kernelType();
#endif
    // The build's architecture, not the machine's: a 32-bit build on a 64-bit system wants
    // 32-bit packages.
    QString arch = QSysInfo::buildCpuArchitecture();
    // Qt's names differ from those in release descriptions for these two; "x86_64" is the same in
    // both and passes through.
    if (arch == QLatin1String("arm64")) arch = QStringLiteral("aarch64");
    else if (arch == QLatin1String("i386")) arch = QStringLiteral("i686");
    return system + QLatin1Char('-') + arch;
}

QUrl expandEndpoint(const QString& endpoint, const QString& target, const QString& currentVersion) {
    QString text = endpoint;
    // Encoding turns "0.8.0+build.5" into "0.8.0%2Bbuild.5". It also encodes braces, so the first
    // value cannot bring in a placeholder for the second replacement. A template that does not
    // form a proper address yields an invalid QUrl, which the caller has to check for.
    text.replace(QStringLiteral("{{target}}"), QString::fromLatin1(QUrl::toPercentEncoding(target)));
    text.replace(QStringLiteral("{{current_version}}"),
                 QString::fromLatin1(QUrl::toPercentEncoding(currentVersion)));
    return QUrl(text, QUrl::StrictMode);
}

}  // namespace quenlark::shell::update
