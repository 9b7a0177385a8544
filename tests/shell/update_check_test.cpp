// The update check against a loopback HTTP server, with a key pair made at test time and a
// prompt that answers for the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "UpdateCheck.hpp"
#include "UpdateClient.hpp"
#include "UpdateTestSupport.hpp"

using namespace quenlark::shell::update;
using namespace quenlark::shell::update::test;

namespace {

// Records what the user would have seen and answers the offer as told.
struct Seen {
    QStringList offers;  // versions offered
    int progressShown = 0;
    bool progressHidden = false;
    QStringList failures;
};

class ScriptedPrompt : public UpdatePrompt {
public:
    ScriptedPrompt(Seen& seen, bool install, bool cancelSoon)
        : seen_(seen), install_(install), cancelSoon_(cancelSoon) {}
    void offer(const Release& release, const QString&, std::function<void(bool)> answer) override {
        seen_.offers << release.version.toString();
        answer(install_);
    }
    void showProgress(const Release&, std::function<void()> cancel) override {
        ++seen_.progressShown;
        // A person presses Cancel a moment after the download began.
        if (cancelSoon_) QTimer::singleShot(150, [cancel] { cancel(); });
    }
    void setProgress(qint64, qint64) override {}
    void hideProgress() override { seen_.progressHidden = true; }
    void showFailure(const QString& message) override { seen_.failures << message; }

private:
    Seen& seen_;
    bool install_;
    bool cancelSoon_;
};

const QString kTarget = QStringLiteral("linux-x86_64");
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(300000, 'p');

class UpdateCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ours = new SigningKey;
        theirs = new SigningKey;
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
    }

    UpdateSettings settings() const {
        UpdateSettings s;
        s.productName = QStringLiteral("Quenlark");
        s.currentVersion = QStringLiteral("0.7.0");
        s.target = kTarget;
        s.endpoints = {server.base() + QStringLiteral("/{{target}}/{{current_version}}"),
                       server.base() + QStringLiteral("/feed")};
        s.publicKey = ours->publicKeyBase64();
        s.downloadDir = downloads.filePath(QStringLiteral("updates"));
        s.allowPlainHttp = true;
        s.stallTimeoutMs = 1500;  // short, yet ample for a loopback answer on a busy machine
        return s;
    }

    QByteArray release(const QString& version, const QByteArray& signature,
                       const QString& path = QStringLiteral("/files/quenlark_0.8.0_amd64.deb")) const {
        QJsonObject entry{{QStringLiteral("url"), server.base() + path},
                          {QStringLiteral("signature"), QString::fromUtf8(signature)}};
        QJsonObject root{{QStringLiteral("version"), version},
                         {QStringLiteral("notes"), QStringLiteral("Better reports.")},
                         {QStringLiteral("date"), QStringLiteral("2027-01-15T10:00:00Z")},
                         {QStringLiteral("platforms"), QJsonObject{{kTarget, entry}}}};
        return QJsonDocument(root).toJson();
    }

    // Runs one check to its end and says how it ended.
    UpdateOutcome run(UpdateSettings s, bool install = true, bool cancel = false) {
        auto check = std::make_unique<UpdateCheck>(
            std::move(s), std::make_unique<ScriptedPrompt>(seen, install, cancel),
            [this](const QString& path) {
                QFile file(path);
                handedOver << path;
                handedOverContent = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return true;
            });
        QSignalSpy finished(check.get(), &UpdateCheck::finished);
        check->start();
        EXPECT_TRUE(finished.wait(15000)) << "the check did not end";
        if (finished.isEmpty()) return UpdateOutcome::NothingOffered;
        return finished.first().first().value<UpdateOutcome>();
    }

    QStringList leftInDownloads() const {
        return QDir(downloads.filePath(QStringLiteral("updates"))).entryList(QDir::Files | QDir::Hidden);
    }

    static inline SigningKey* ours = nullptr;
    static inline SigningKey* theirs = nullptr;
    LoopbackServer server;
    QTemporaryDir downloads;
    Seen seen;
    QStringList handedOver;
    QByteArray handedOverContent;
};

}  // namespace

TEST_F(UpdateCheckTest, OffersNothingWhenTheFeedIsNotNewer) {
    for (const char* version : {"0.7.0", "0.6.9", "0.7.0-rc.3", "0.7.0+rebuild.2"}) {
        seen = {};
        server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.body = release(QString::fromLatin1(version), "sig")});
        EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered) << version;
        EXPECT_TRUE(seen.offers.isEmpty()) << version;
    }
    // "No Content" from the first endpoint is the host's own way of saying the same.
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.status = 204, .body = ""});
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(seen.offers.isEmpty());
    // The first endpoint answered every time; the second was never needed.
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/feed")));
}

TEST_F(UpdateCheckTest, AsksTheFirstEndpointWithItsPlaceholdersFilledAndOffersANewerRelease) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.body = release(QStringLiteral("0.8.0-rc.1"), "sig")});
    EXPECT_EQ(run(settings(), /*install=*/false), UpdateOutcome::Declined);
    EXPECT_EQ(server.requested(), QStringList{QStringLiteral("/linux-x86_64/0.7.0")});
    EXPECT_EQ(seen.offers, QStringList{QStringLiteral("0.8.0-rc.1")});
    EXPECT_EQ(seen.progressShown, 0);  // declined: nothing downloaded
    EXPECT_TRUE(seen.failures.isEmpty());
}

TEST_F(UpdateCheckTest, TurnsToTheSecondEndpointWhenTheFirstFails) {
    const QString first = QStringLiteral("/linux-x86_64/0.7.0");
    const std::pair<const char*, Route> failures[] = {
        {"HTTP 500", {.status = 500, .body = "oops"}},
        {"not found", {.status = 404, .body = ""}},
        {"not JSON", {.body = "<html>maintenance</html>", .contentType = "text/html"}},
        {"a description without a version", {.body = R"({"platforms": {}})"}},
        {"no answer at all (timeout)", {.hang = true}},
        {"an answer over the size cap", {.body = QByteArray(70 * 1024, ' ') + "{}"}},
        {"an answer over the size cap, size not announced",
         {.body = QByteArray(70 * 1024, ' ') + "{}", .announceLength = false}},
    };
    for (const auto& [name, route] : failures) {
        seen = {};
        server.route(first, route);
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
        const auto before = server.requested().size();
        EXPECT_EQ(run(settings(), /*install=*/false), UpdateOutcome::Declined) << name;
        EXPECT_EQ(server.requested().mid(before), (QStringList{first, QStringLiteral("/feed")})) << name;
        EXPECT_EQ(seen.offers, QStringList{QStringLiteral("0.8.0")}) << name;
    }
}

TEST_F(UpdateCheckTest, FailuresEverywhereShowNothing) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.status = 503});
    server.route(QStringLiteral("/feed"), {.body = QByteArray(200 * 1024, 'x')});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);

    auto unreachable = settings();
    unreachable.endpoints = {QStringLiteral("http://127.0.0.1:1/{{target}}/{{current_version}}"),
                             QStringLiteral("http://127.0.0.1:1/feed")};
    EXPECT_EQ(run(unreachable), UpdateOutcome::NothingOffered);

    // Outside tests only HTTPS is asked: a plain address is not even requested.
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.9.0"), "sig")});
    auto httpsOnly = settings();
    httpsOnly.allowPlainHttp = false;
    const auto before = server.requested().size();
    EXPECT_EQ(run(httpsOnly), UpdateOutcome::NothingOffered);
    EXPECT_EQ(server.requested().size(), before);

    EXPECT_TRUE(seen.offers.isEmpty());
    EXPECT_TRUE(seen.failures.isEmpty());
}

TEST_F(UpdateCheckTest, AGoodSignatureIsHandedToTheInstaller) {
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), ours->sign(kPackage))});
    server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage, .contentType = "application/octet-stream"});
    EXPECT_EQ(run(settings()), UpdateOutcome::HandedOver);
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_TRUE(handedOver[0].endsWith(QStringLiteral("/quenlark_0.8.0_amd64.deb")));
    EXPECT_EQ(handedOverContent, kPackage);
    EXPECT_EQ(seen.progressShown, 1);
    EXPECT_TRUE(seen.progressHidden);
    EXPECT_TRUE(seen.failures.isEmpty());
}

TEST_F(UpdateCheckTest, ARefusedPackageIsDeletedAndTheUserTold) {
    QByteArray tampered = kPackage;
    tampered[1234] = 'X';
    const std::pair<const char*, std::pair<QByteArray, QByteArray>> cases[] = {
        {"a changed package", {tampered, ours->sign(kPackage)}},
        {"another key's signature", {kPackage, theirs->sign(kPackage)}},
        {"a signature that is not one", {kPackage, "untrusted comment: nothing\n"}},
    };
    for (const auto& [name, pair] : cases) {
        seen = {};
        handedOver.clear();
        const auto& [body, signature] = pair;
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), signature)});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = body});
        EXPECT_EQ(run(settings()), UpdateOutcome::Failed) << name;
        EXPECT_TRUE(handedOver.isEmpty()) << name;
        EXPECT_EQ(seen.failures.size(), 1) << name;
        EXPECT_TRUE(seen.failures.value(0).contains(QStringLiteral("deleted"))) << name;
        EXPECT_EQ(leftInDownloads(), QStringList{}) << name;
    }
}

TEST_F(UpdateCheckTest, AReleaseWithoutASignatureIsNeverOffered) {
    QJsonObject entry{{QStringLiteral("url"), server.base() + QStringLiteral("/files/q.deb")}};
    QJsonObject root{{QStringLiteral("version"), QStringLiteral("0.8.0")},
                     {QStringLiteral("platforms"), QJsonObject{{kTarget, entry}}}};
    server.route(QStringLiteral("/feed"), {.body = QJsonDocument(root).toJson()});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(seen.offers.isEmpty());
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/files/q.deb")));
}

TEST_F(UpdateCheckTest, DownloadsThatCannotCompleteLeaveNothingBehind) {
    struct Case {
        const char* name;
        Route route;
        qint64 cap;
        bool cancel;
        UpdateOutcome expected;
        bool told;
    };
    const Case cases[] = {
        {"larger than the cap", {.body = kPackage}, 100000, false, UpdateOutcome::Failed, true},
        {"larger than the cap, size not announced", {.body = kPackage, .announceLength = false}, 100000, false,
         UpdateOutcome::Failed, true},
        {"HTTP 404", {.status = 404, .body = "gone"}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"stalled", {.hang = true}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"stalled half way", {.body = kPackage, .stallAfter = 100000}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"cancelled by the user", {.body = kPackage, .stallAfter = 100000}, 1 << 30, true,
         UpdateOutcome::Cancelled, false},
    };
    for (const auto& c : cases) {
        seen = {};
        handedOver.clear();
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), ours->sign(kPackage))});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), c.route);
        auto s = settings();
        s.maxPackageBytes = c.cap;
        if (c.cancel) s.stallTimeoutMs = 20000;  // the cancel, not the stall, ends it
        EXPECT_EQ(run(s, /*install=*/true, c.cancel), c.expected) << c.name;
        EXPECT_TRUE(handedOver.isEmpty()) << c.name;
        EXPECT_EQ(seen.failures.size(), c.told ? 1 : 0) << c.name << ": " << seen.failures.join(" / ").toStdString();
        EXPECT_TRUE(seen.progressHidden) << c.name;
        EXPECT_EQ(leftInDownloads(), QStringList{}) << c.name;
    }
}

TEST_F(UpdateCheckTest, APackageAddressThatIsNotHttpsIsNeverFetchedOutsideTests) {
    server.route(QStringLiteral("/files/q.deb"), {.body = kPackage});
    auto s = settings();
    s.allowPlainHttp = false;
    UpdateClient client(s);
    QSignalSpy failed(&client, &UpdateClient::downloadFailed);
    Release offered{.version = *SemanticVersion::parse("0.8.0"),
                    .url = QUrl(server.base() + QStringLiteral("/files/q.deb")),
                    .signature = ours->sign(kPackage)};
    client.download(offered);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/files/q.deb")));
    EXPECT_EQ(leftInDownloads(), QStringList{});
}

TEST_F(UpdateCheckTest, QuittingDuringTheCheckDropsItsRequest) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.hang = true});
    auto s = settings();
    s.stallTimeoutMs = 60000;
    auto check = std::make_unique<UpdateCheck>(std::move(s), std::make_unique<ScriptedPrompt>(seen, true, false),
                                               [](const QString&) { return true; });
    QSignalSpy finished(check.get(), &UpdateCheck::finished);
    check->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.requested().isEmpty(); }, 10000));
    check.reset();  // as at exit: the silent host is not waited for
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(seen.offers.isEmpty());
}

// The application's own conditions: HTTPS only. A loopback TLS server with a certificate made at
// test time stands in for the update host.
TEST_F(UpdateCheckTest, OverHttpsOnlyRedirectsThatStayOnHttpsAreFollowed) {
    LoopbackServer host(/*tls=*/true);
    auto s = settings();
    s.allowPlainHttp = false;
    s.extraTrustedCertificates = {host.certificate()};
    s.endpoints = {host.base() + QStringLiteral("/{{target}}/{{current_version}}"), host.base() + QStringLiteral("/feed")};

    // The first endpoint sends the check to plain HTTP: refused, and the second endpoint is
    // asked; its package arrives through a redirect that stays on HTTPS.
    server.route(QStringLiteral("/plain-feed"), {.body = release(QStringLiteral("9.0.0"), "sig")});
    host.route(QStringLiteral("/linux-x86_64/0.7.0"),
               {.status = 302, .location = (server.base() + QStringLiteral("/plain-feed")).toUtf8()});
    QJsonObject entry{{QStringLiteral("url"), host.base() + QStringLiteral("/latest.deb")},
                      {QStringLiteral("signature"), QString::fromUtf8(ours->sign(kPackage))}};
    host.route(QStringLiteral("/feed"),
               {.body = QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("0.8.0")},
                                                  {QStringLiteral("platforms"), QJsonObject{{kTarget, entry}}}})
                            .toJson()});
    host.route(QStringLiteral("/latest.deb"),
               {.status = 301, .location = (host.base() + QStringLiteral("/files/quenlark_0.8.0_amd64.deb")).toUtf8()});
    host.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage});

    EXPECT_EQ(run(s), UpdateOutcome::HandedOver);
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/plain-feed")));
    EXPECT_EQ(seen.offers, QStringList{QStringLiteral("0.8.0")});
    EXPECT_EQ(host.requested(), (QStringList{QStringLiteral("/linux-x86_64/0.7.0"), QStringLiteral("/feed"),
                                             QStringLiteral("/latest.deb"),
                                             QStringLiteral("/files/quenlark_0.8.0_amd64.deb")}));
    EXPECT_EQ(handedOverContent, kPackage);
}

TEST_F(UpdateCheckTest, AHostWhoseCertificateIsNotTrustedIsNotBelieved) {
    LoopbackServer host(/*tls=*/true);
    host.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
    auto s = settings();
    s.allowPlainHttp = false;
    s.endpoints = {host.base() + QStringLiteral("/feed")};
    EXPECT_EQ(run(s), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(host.requested().isEmpty());  // the handshake already failed
    EXPECT_TRUE(seen.offers.isEmpty());
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
