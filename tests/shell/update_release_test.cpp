// The pure rules of the update check: semantic versions and the release description.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ReleaseFeed.hpp"
#include "SemanticVersion.hpp"

using namespace quenlark::shell::update;

namespace {

// Checks the rules of the update check without network or files: how versions are ordered, how a
// release description is read, which release is worth offering and what its trusted comment and
// package are called. The table tests print the failing row and go on, so one bad row does not
// hide the rest. The helper order folds compare's result into -1, 0 or 1 to match the table, and
// throws on text that does not parse, so a mistyped row fails instead of counting as equal.
int order(const char* a, const char* b) {
    const auto left = SemanticVersion::parse(a), right = SemanticVersion::parse(b);
    if (!left || !right) throw std::invalid_argument("not a version");
    const int result = left->compare(*right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace

TEST(SemanticVersionTest, OrdersByPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The last row sets 2^64 - 1 against 2^64 - 2. A signed 64-bit number cannot hold them and a
    // double rounds both to the same value, so the major number has to keep all 64 bits. For
    // beta.2 and beta.11, text order would put 11 first.
    const Case cases[] = {
        {"0.7.0", "0.7.0", 0},
        {"0.7.0", "0.7.1", -1},
        {"0.7.0", "0.8.0", -1},
        {"0.7.0", "1.0.0", -1},
        {"0.10.0", "0.9.9", 1},           // numbers, not text
        {"1.0.0-rc.1", "1.0.0", -1},      // a pre-release comes before its release
        {"0.8.0-rc.1", "0.7.0", 1},       // but after the release before it
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},  // numeric identifiers before words
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0+build.5", "1.0.0", 0},     // build metadata does not count
        {"1.0.0-rc.1+b1", "1.0.0-rc.1+b2", 0},
        {"18446744073709551615.0.0", "18446744073709551614.9.9", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The swapped pair must give the negated result, which catches a comparison that is right
        // in one direction only.
        EXPECT_EQ(order(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(SemanticVersionTest, RefusesWhatIsNotAStrictVersion) {
    // The long number is 2^64, one more than the largest in the ordering test; it must be refused
    // rather than wrap round to 0. Spaces are refused too, not trimmed.
    for (const char* text : {"", "0.7", "0.7.0.1", "v0.7.0", "01.0.0", "0.07.0", "1.0.0-", "1.0.0-rc..1",
                             "1.0.0-01", "1.0.0+", "1.0.0-rc.1+", "1.0.0 ", " 1.0.0", "1.0.x", "1.0.0-rc_1",
                             "18446744073709551616.0.0", "-1.0.0"}) {
        EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
    }
    // A leading zero is forbidden only in purely numeric identifiers: 0A holds a letter and
    // passes, while 01 above does not.
    EXPECT_TRUE(SemanticVersion::parse("1.0.0-0A.is.legal"));
    EXPECT_TRUE(SemanticVersion::parse("1.0.0-rc.1+exp.sha.5114f85"));
}

TEST(ReleaseFeedTest, ReadsTheEntryOfTheRunningTarget) {
    // In a raw string \n stays a backslash and an n; the JSON parser turns it into the line break
    // that the expected notes contain.
    const QByteArray json = R"({
        "version": "0.8.0-rc.2",
        "notes": "Faster reports.\nFewer clicks.",
        "date": "2027-01-15T10:00:00Z",
        "platforms": {
            "darwin-aarch64": {"url": "https://example.test/Quenlark.dmg", "signature": "mac"},
            "linux-x86_64": {"url": "https://example.test/quenlark_0.8.0_amd64.deb",
                             "signature": "untrusted comment: x\nRUQ\ntrusted comment: y\nZZ\n"}
        }
    })";
    const auto parsed = parseRelease(json, QStringLiteral("linux-x86_64"));
    // Ends the test on failure, because the lines below dereference the optional release.
    ASSERT_TRUE(parsed.release) << parsed.error.toStdString();
    EXPECT_EQ(parsed.release->version.toString(), QStringLiteral("0.8.0-rc.2"));
    EXPECT_EQ(parsed.release->notes, QStringLiteral("Faster reports.\nFewer clicks."));
    EXPECT_EQ(parsed.release->date, QStringLiteral("2027-01-15T10:00:00Z"));
    EXPECT_EQ(parsed.release->url, QUrl(QStringLiteral("https://example.test/quenlark_0.8.0_amd64.deb")));
    EXPECT_TRUE(parsed.release->signature.startsWith("untrusted comment: x\n"));

    // A readable description without an entry for the asked target is an outcome of its own: no
    // release, targetMissing set and error left empty.
    const auto other = parseRelease(json, QStringLiteral("windows-x86_64"));
    EXPECT_FALSE(other.release);
    EXPECT_TRUE(other.targetMissing);
    EXPECT_TRUE(other.error.isEmpty());
}

TEST(ReleaseFeedTest, RefusesUnsoundDescriptions) {
    // A valid entry, shared by the rows whose fault lies outside it, so that the version or the
    // notes alone cause the refusal.
    const char* entry = R"("linux-x86_64": {"url": "https://h/p.deb", "signature": "s"})";
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "<html>503</html>"},
        {"an array", "[]"},
        {"no version", QByteArray(R"({"platforms": {)") + entry + "}}"},
        {"a version that is a number", QByteArray(R"({"version": 8, "platforms": {)") + entry + "}}"},
        {"a version that is not semantic", QByteArray(R"({"version": "v0.8", "platforms": {)") + entry + "}}"},
        {"notes that are not text", QByteArray(R"({"version": "0.8.0", "notes": [1], "platforms": {)") + entry + "}}"},
        {"no platforms", R"({"version": "0.8.0"})"},
        {"an entry that is text", R"({"version": "0.8.0", "platforms": {"linux-x86_64": "x"}})"},
        {"no url", R"({"version": "0.8.0", "platforms": {"linux-x86_64": {"signature": "s"}}})"},
        {"a relative url", R"({"version": "0.8.0", "platforms": {"linux-x86_64": {"url": "/p.deb", "signature": "s"}}})"},
        {"no signature", R"({"version": "0.8.0", "platforms": {"linux-x86_64": {"url": "https://h/p.deb"}}})"},
        {"an empty signature", R"({"version": "0.8.0", "platforms": {"linux-x86_64": {"url": "https://h/p.deb", "signature": ""}}})"},
        {"a signature far too long", R"({"version": "0.8.0", "platforms": {"linux-x86_64": {"url": "https://h/p.deb", "signature": ")" +
                                         QByteArray(5000, 'A') + "\"}}}"},
    };
    for (const auto& [name, json] : cases) {
        const auto parsed = parseRelease(json, QStringLiteral("linux-x86_64"));
        EXPECT_FALSE(parsed.release) << name;
        // The text in error is what separates a broken description from one that merely lacks the
        // target.
        EXPECT_FALSE(parsed.error.isEmpty()) << name;
    }
}

// An endpoint without placeholders passes through unchanged. In the last check the slash of a/b
// becomes %2F, and the + and ? of 1.0.0+x?y become %2B and %3F. The path is read fully encoded
// because QUrl::path decodes by default, which would turn %2F back into a slash.
TEST(ReleaseFeedTest, FillsTheEndpointPlaceholders) {
    EXPECT_EQ(expandEndpoint(QStringLiteral("https://updates.example/{{target}}/{{current_version}}"),
                             QStringLiteral("linux-x86_64"), QStringLiteral("0.7.0")),
              QUrl(QStringLiteral("https://updates.example/linux-x86_64/0.7.0")));
    EXPECT_EQ(expandEndpoint(QStringLiteral("https://updates.example/feed"), QStringLiteral("linux-x86_64"),
                             QStringLiteral("0.7.0")),
              QUrl(QStringLiteral("https://updates.example/feed")));
    // A value never adds a path segment or a query of its own.
    EXPECT_EQ(expandEndpoint(QStringLiteral("https://u.example/{{target}}/{{current_version}}"),
                             QStringLiteral("a/b"), QStringLiteral("1.0.0+x?y"))
                  .path(QUrl::FullyEncoded),
              QStringLiteral("/a%2Fb/1.0.0%2Bx%3Fy"));
}

TEST(ReleaseFeedTest, NamesThisPlatformAndArchitecture) {
    const QString target = currentTarget();
    // The last alternative takes any lowercase word, so an architecture not listed by name still
    // passes, while a hyphen or a capital in it fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(linux|darwin|windows)-(x86_64|aarch64|i686|[a-z0-9_]+)$"))
                    .match(target)
                    .hasMatch())
        << target.toStdString();
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
    EXPECT_EQ(target, QStringLiteral("linux-x86_64"));
#endif
}

TEST(ReleaseFeedTest, OffersNewerReleasesAndPreReleasesOnlyToPreReleaseBuilds) {
    struct Case {
        const char* running;
        const char* offered;
        bool offer;
    };
    const Case cases[] = {
        {"0.7.0", "0.8.0", true},
        {"0.7.0", "0.7.1+build.3", true},
        {"0.7.0", "0.7.0", false},
        {"0.7.0", "0.6.9", false},
        {"0.7.0", "0.8.0-rc.1", false},       // a release build is never offered a pre-release
        {"0.7.0", "1.0.0-beta", false},
        {"0.8.0-rc.1", "0.8.0-rc.2", true},   // testers run pre-releases and get the next one
        {"0.8.0-rc.1", "0.9.0-alpha", true},
        {"0.8.0-rc.1", "0.8.0", true},        // ... and the release they led to
        {"0.8.0-rc.2", "0.8.0-rc.1", false},
    };
    for (const auto& c : cases) {
        // worthOffering takes the offered version first and the running one second, the reverse of
        // the table's columns. Swapped, the row 0.7.0 to 0.8.0 would give no offer.
        EXPECT_EQ(worthOffering(*SemanticVersion::parse(c.offered), *SemanticVersion::parse(c.running)), c.offer)
            << c.offered << " to " << c.running;
    }
}

// The product name is lowercased and the parts are joined by single spaces. Build metadata such as
// +b7 stays in the text although it does not count in ordering, so two builds that compare equal
// still have different trusted comments.
TEST(ReleaseFeedTest, TheTrustedCommentNamesProductVersionAndTarget) {
    EXPECT_EQ(expectedTrustedComment(QStringLiteral("Quenlark"), *SemanticVersion::parse("0.8.0"),
                                     QStringLiteral("linux-x86_64")),
              QStringLiteral("quenlark 0.8.0 linux-x86_64"));
    EXPECT_EQ(expectedTrustedComment(QStringLiteral("Quenlark"), *SemanticVersion::parse("1.0.0-rc.1+b7"),
                                     QStringLiteral("darwin-aarch64")),
              QStringLiteral("quenlark 1.0.0-rc.1+b7 darwin-aarch64"));
}

TEST(ReleaseFeedTest, ThePackageIsNamedForTheTargetNeverAfterTheFeed) {
    struct Case {
        const char* target;
        const char* name;  // for 0.8.0; empty: no package for that target
    };
    const Case cases[] = {
        {"linux-x86_64", "quenlark_0.8.0_amd64.deb"},
        {"linux-aarch64", "quenlark_0.8.0_arm64.deb"},
        {"darwin-aarch64", "quenlark-0.8.0-Darwin.dmg"},
        {"windows-x86_64", "quenlark-0.8.0-win64.exe"},
        {"freebsd-riscv64", ""},
    };
    for (const auto& c : cases) {
        const auto naming = packageNameFor(QStringLiteral("Quenlark"), QString::fromLatin1(c.target));
        // A target without a package gives an empty naming, so isEmpty is asked before forVersion.
        EXPECT_EQ(naming.isEmpty() ? QString() : naming.forVersion(*SemanticVersion::parse("0.8.0")),
                  QString::fromLatin1(c.name))
            << c.target;
    }

    // What counts as one of ours when earlier attempts are cleared away.
    const auto deb = packageNameFor(QStringLiteral("Quenlark"), QStringLiteral("linux-x86_64"));
    for (const char* ours : {"quenlark_0.8.0_amd64.deb", "quenlark_1.0.0-rc.1+b7_amd64.deb"})
        EXPECT_TRUE(deb.matches(QString::fromLatin1(ours))) << ours;
    // The near misses each break one part of the name: another architecture, an empty version, a
    // slash inside the version, or more text after .deb.
    for (const char* theirs : {"quenlark_0.8.0_arm64.deb", "notes.txt", "quenlark__amd64.deb", "run.sh",
                               "quenlark_a/b_amd64.deb", "quenlark_0.8.0_amd64.deb.desktop", "photo.jpg"})
        EXPECT_FALSE(deb.matches(QString::fromLatin1(theirs))) << theirs;
}
