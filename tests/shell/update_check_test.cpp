// The update check against a loopback HTTP server, with a key pair made at test time and a
// prompt that answers for the user.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
    // `seen` is held by reference and belongs to the fixture, so the record can still be read
    // after the check and its prompt are gone.
    ScriptedPrompt(Seen& seen, bool install, bool cancelSoon)
        : seen_(seen), install_(install), cancelSoon_(cancelSoon) {}
    void offer(const Release& release, const QString&, std::function<void(bool)> answer) override {
        seen_.offers << release.version.toString();
        // The answer is given before offer() returns, so the check must cope with being called
        // back from inside its own call.
        answer(install_);
    }
    // The callback is copied into the timer, since the parameter is gone by the time it fires. The
    // 150 ms delay falls well inside the 20 second stall limit that the cancel case sets.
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
// 24 bytes of header and 300000 of filler make 300024 bytes, so the 100000-byte cap and stall
// point used below both fall part way through the body.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(300000, 'p');

// gtest builds a new fixture for each test, but the cases looped over inside one test share it.
// Such loops therefore reset `seen` and `handedOver` themselves, and compare against an earlier
// count where the server's request list has grown.
class UpdateCheckTest : public ::testing::Test {
protected:
    // The two key pairs are made once and shared by the whole suite. `ours` matches the public key
    // in settings(); `theirs` stands for a signer the application does not know.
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
        // The order is what the fallback tests rest on. The first address becomes
        // "/linux-x86_64/0.7.0" once its placeholders are filled; the second has none and stays
        // "/feed".
        s.endpoints = {server.base() + QStringLiteral("/{{target}}/{{current_version}}"),
                       server.base() + QStringLiteral("/feed")};
        s.publicKey = ours->publicKeyBase64();
        s.downloadDir = downloads.filePath(QStringLiteral("updates"));
        s.allowPlainHttp = true;
        s.stallTimeoutMs = 1500;  // short, yet ample for a loopback answer on a busy machine
        // Limits the whole feed request, where the stall limit above covers silence. An answer
        // arriving one byte every 100 ms never stalls for 1500 ms, so this deadline is what ends
        // it.
        s.feedDeadlineMs = 3000;
        return s;
    }

    // Builds the feed's JSON with one platform entry whose package address is on the plain HTTP
    // server. Tests that stop before the package is verified pass "sig" as the signature, since an
    // offer needs one to be present but not yet to be valid.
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

    // Signed as docs/releasing.md has it: for this product, version and target.
    static QByteArray good(const QByteArray& data, const QString& version = QStringLiteral("0.8.0")) {
        // The signed comment names product, version and target, and the default version matches
        // the 0.8.0 that most feeds here offer. A test offering another version must pass that
        // version too.
        return ours->sign(data, QStringLiteral("quenlark %1 linux-x86_64").arg(version));
    }

    // Runs one check to its end and says how it ended.
    UpdateOutcome run(UpdateSettings s, bool install = true, bool cancel = false) {
        auto check = std::make_unique<UpdateCheck>(
            std::move(s), std::make_unique<ScriptedPrompt>(seen, install, cancel),
            [this](const QString& path, std::function<void(bool)> done) {
                QFile file(path);
                handedOver << path;
                // Read at the moment of hand-over, so tests compare what the installer would have
                // been given. A file that cannot be opened leaves this empty and fails the
                // comparison.
                handedOverContent = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                // Answers from the event loop, after the hand-over call has returned, as a real
                // installer launch would. The flag is copied now, so it must be set before run().
                QTimer::singleShot(0, [done, opened = installerOpens] { done(opened); });
            });
        // The spy is connected before start() so no signal is missed. wait() returns for a signal
        // emitted after it is called, so a check that finished inside start() would sit out the
        // full 15 seconds and be reported as not ended.
        QSignalSpy finished(check.get(), &UpdateCheck::finished);
        check->start();
        EXPECT_TRUE(finished.wait(15000)) << "the check did not end";
        // Avoids reading from an empty list. The test has already failed by here, so the value
        // returned is only a filler.
        if (finished.isEmpty()) return UpdateOutcome::NothingOffered;
        return finished.first().first().value<UpdateOutcome>();
    }

    // Hidden files are listed too, so a partial download under a dotted name would be noticed. A
    // folder that was never created gives an empty list, the same as one that was emptied.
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
    bool installerOpens = true;
};

}  // namespace

TEST_F(UpdateCheckTest, OffersNothingWhenTheFeedIsNotNewer) {
    // A pre-release is offered only to a pre-release build, and this one is a release.
    for (const char* version : {"0.7.0", "0.6.9", "0.7.0-rc.3", "0.7.0+rebuild.2", "0.8.0-rc.1"}) {
        // In semantic versioning 0.7.0-rc.3 comes before 0.7.0, and build metadata such as
        // +rebuild.2 does not affect order. Only 0.8.0-rc.1 is really newer, and it is held back
        // for being a pre-release.
        seen = {};
        server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.body = release(QString::fromLatin1(version), "sig")});
        EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered) << version;
        EXPECT_TRUE(seen.offers.isEmpty()) << version;
    }
    // "No Content" from the first endpoint is the host's own way of saying the same.
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.status = 204, .body = ""});
    // The second endpoint has a newer release ready, so treating the 204 as a failure and moving
    // on would produce an offer and fail the test.
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(seen.offers.isEmpty());
    // The first endpoint answered every time; the second was never needed.
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/feed")));
}

TEST_F(UpdateCheckTest, AsksTheFirstEndpointWithItsPlaceholdersFilledAndOffersANewerRelease) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.body = release(QStringLiteral("0.8.0"), "sig")});
    // The offer is made although "sig" is no real signature: verification needs the package, and
    // declining ends the check before any download.
    EXPECT_EQ(run(settings(), /*install=*/false), UpdateOutcome::Declined);
    // Comparing the whole list shows both that the second endpoint was left alone and that no
    // package was requested.
    EXPECT_EQ(server.requested(), QStringList{QStringLiteral("/linux-x86_64/0.7.0")});
    EXPECT_EQ(seen.offers, QStringList{QStringLiteral("0.8.0")});
    EXPECT_EQ(seen.progressShown, 0);  // declined: nothing downloaded
    EXPECT_TRUE(seen.failures.isEmpty());
}

TEST_F(UpdateCheckTest, TurnsToTheSecondEndpointWhenTheFirstFails) {
    const QString first = QStringLiteral("/linux-x86_64/0.7.0");
    // The oversized bodies are 71682 bytes, sent with and without an announced length, so the cap
    // has to hold while reading as well as up front. The trickled one is 1002 bytes at 100 ms
    // each, about 100 seconds, and is cut off by the 3 second feed deadline.
    const std::pair<const char*, Route> failures[] = {
        {"HTTP 500", {.status = 500, .body = "oops"}},
        {"not found", {.status = 404, .body = ""}},
        {"not JSON", {.body = "<html>maintenance</html>", .contentType = "text/html"}},
        {"a description without a version", {.body = R"({"platforms": {}})"}},
        {"no answer at all (timeout)", {.hang = true}},
        {"an answer over the size cap", {.body = QByteArray(70 * 1024, ' ') + "{}"}},
        {"an answer over the size cap, size not announced",
         {.body = QByteArray(70 * 1024, ' ') + "{}", .announceLength = false}},
        {"an answer that trickles in a byte at a time", {.body = QByteArray(1000, ' ') + "{}", .trickleEveryMs = 100}},
    };
    for (const auto& [name, route] : failures) {
        seen = {};
        server.route(first, route);
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
        // The server's list keeps growing through the loop, so this mark lets the check below look
        // at this round's requests alone.
        const auto before = server.requested().size();
        EXPECT_EQ(run(settings(), /*install=*/false), UpdateOutcome::Declined) << name;
        // Both endpoints are asked once and in order; a retry of the failing one would show up
        // here.
        EXPECT_EQ(server.requested().mid(before), (QStringList{first, QStringLiteral("/feed")})) << name;
        EXPECT_EQ(seen.offers, QStringList{QStringLiteral("0.8.0")}) << name;
    }
}

TEST_F(UpdateCheckTest, FailuresEverywhereShowNothing) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.status = 503});
    server.route(QStringLiteral("/feed"), {.body = QByteArray(200 * 1024, 'x')});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);

    auto unreachable = settings();
    // Nothing is expected to listen on port 1, so the connection itself fails, unlike the bad
    // answers above.
    unreachable.endpoints = {QStringLiteral("http://127.0.0.1:1/{{target}}/{{current_version}}"),
                             QStringLiteral("http://127.0.0.1:1/feed")};
    EXPECT_EQ(run(unreachable), UpdateOutcome::NothingOffered);

    // Outside tests only HTTPS is asked: a plain address is not even requested.
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.9.0"), "sig")});
    auto httpsOnly = settings();
    httpsOnly.allowPlainHttp = false;
    // A newer release is waiting at /feed, so sending even one request would change this count and
    // could lead to an offer.
    const auto before = server.requested().size();
    EXPECT_EQ(run(httpsOnly), UpdateOutcome::NothingOffered);
    EXPECT_EQ(server.requested().size(), before);

    // `seen` is not reset in this test, so these two checks cover all three runs. A failed check
    // stays silent; failures are shown to the user once they have accepted an offer.
    EXPECT_TRUE(seen.offers.isEmpty());
    EXPECT_TRUE(seen.failures.isEmpty());
}

TEST_F(UpdateCheckTest, AGoodSignatureIsHandedToTheInstaller) {
    // The first endpoint has no route in this test, so the offer comes from the second. Most of
    // the tests below rely on the same fallback and set up /feed alone.
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), good(kPackage))});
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
    // Changes one byte within the filler and leaves the length as it was, so a size comparison
    // would not notice it.
    tampered[1234] = 'X';
    const std::pair<const char*, std::pair<QByteArray, QByteArray>> cases[] = {
        {"a changed package", {tampered, good(kPackage)}},
        {"another key's signature", {kPackage, theirs->sign(kPackage)}},
        {"a signature that is not one", {kPackage, "untrusted comment: nothing\n"}},
    };
    for (const auto& [name, pair] : cases) {
        seen = {};
        // run() only appends to this list, so a hand-over from an earlier case would otherwise be
        // counted again.
        handedOver.clear();
        const auto& [body, signature] = pair;
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), signature)});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = body});
        EXPECT_EQ(run(settings()), UpdateOutcome::Failed) << name;
        EXPECT_TRUE(handedOver.isEmpty()) << name;
        EXPECT_EQ(seen.failures.size(), 1) << name;
        // value(0) gives an empty string when nothing was recorded, so a missing message fails the
        // test instead of reading past the end of the list.
        EXPECT_TRUE(seen.failures.value(0).contains(QStringLiteral("deleted"))) << name;
        EXPECT_EQ(leftInDownloads(), QStringList{}) << name;
    }
}

TEST_F(UpdateCheckTest, AReleaseWithoutASignatureIsNeverOffered) {
    // Written by hand because release() always includes a signature. The check must drop such an
    // entry while reading the feed, so the outcome is NothingOffered and not Failed.
    QJsonObject entry{{QStringLiteral("url"), server.base() + QStringLiteral("/files/q.deb")}};
    QJsonObject root{{QStringLiteral("version"), QStringLiteral("0.8.0")},
                     {QStringLiteral("platforms"), QJsonObject{{kTarget, entry}}}};
    server.route(QStringLiteral("/feed"), {.body = QJsonDocument(root).toJson()});
    EXPECT_EQ(run(settings()), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(seen.offers.isEmpty());
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/files/q.deb")));
}

TEST_F(UpdateCheckTest, DownloadsThatCannotCompleteLeaveNothingBehind) {
    // `cap` becomes maxPackageBytes, and `told` says whether the user must see a message. A
    // cancelled download is the one case without a message, since the user asked for it.
    struct Case {
        const char* name;
        Route route;
        qint64 cap;
        bool cancel;
        UpdateOutcome expected;
        bool told;
    };
    // A cap of 1 << 30 bytes, 1 GiB, is far above the 300024-byte package, so those cases end for
    // their own reason. The trickled body would take about 6000 seconds at 20 ms a byte without
    // ever stalling, yet it must fail within the 15 seconds run() waits.
    const Case cases[] = {
        {"larger than the cap", {.body = kPackage}, 100000, false, UpdateOutcome::Failed, true},
        {"larger than the cap, size not announced", {.body = kPackage, .announceLength = false}, 100000, false,
         UpdateOutcome::Failed, true},
        {"HTTP 404", {.status = 404, .body = "gone"}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"stalled", {.hang = true}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"stalled half way", {.body = kPackage, .stallAfter = 100000}, 1 << 30, false, UpdateOutcome::Failed, true},
        {"trickling a byte at a time", {.body = kPackage, .trickleEveryMs = 20}, 1 << 30, false, UpdateOutcome::Failed,
         true},
        {"cancelled by the user", {.body = kPackage, .stallAfter = 100000}, 1 << 30, true,
         UpdateOutcome::Cancelled, false},
    };
    for (const auto& c : cases) {
        seen = {};
        handedOver.clear();
        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), good(kPackage))});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), c.route);
        auto s = settings();
        s.maxPackageBytes = c.cap;
        // 20 seconds is also longer than run() waits, so a cancel that had no effect would fail
        // the test and not pass as a stall.
        if (c.cancel) s.stallTimeoutMs = 20000;  // the cancel, not the stall, ends it
        EXPECT_EQ(run(s, /*install=*/true, c.cancel), c.expected) << c.name;
        EXPECT_TRUE(handedOver.isEmpty()) << c.name;
        EXPECT_EQ(seen.failures.size(), c.told ? 1 : 0) << c.name << ": " << seen.failures.join(" / ").toStdString();
        // The progress display must be taken down on every way out, including cancellation and
        // failure.
        EXPECT_TRUE(seen.progressHidden) << c.name;
        EXPECT_EQ(leftInDownloads(), QStringList{}) << c.name;
    }
}

TEST_F(UpdateCheckTest, APackageAddressThatIsNotHttpsIsNeverFetchedOutsideTests) {
    server.route(QStringLiteral("/files/q.deb"), {.body = kPackage});
    auto s = settings();
    s.allowPlainHttp = false;
    // The client is driven directly because a check with these settings would already refuse the
    // plain HTTP feed and never reach the package address.
    UpdateClient client(s);
    QSignalSpy failed(&client, &UpdateClient::downloadFailed);
    // The signature is valid for this package and version, so the address is the only thing left
    // to refuse.
    Release offered{.version = *SemanticVersion::parse("0.8.0"),
                    .url = QUrl(server.base() + QStringLiteral("/files/q.deb")),
                    .signature = good(kPackage)};
    client.download(offered);
    // Checked with no wait in between: the refusal has to be signalled before download() returns.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(server.requested().contains(QStringLiteral("/files/q.deb")));
    EXPECT_EQ(leftInDownloads(), QStringList{});
}

TEST_F(UpdateCheckTest, QuittingDuringTheCheckDropsItsRequest) {
    server.route(QStringLiteral("/linux-x86_64/0.7.0"), {.hang = true});
    auto s = settings();
    s.stallTimeoutMs = 60000;
    auto check = std::make_unique<UpdateCheck>(std::move(s), std::make_unique<ScriptedPrompt>(seen, true, false),
                                               [](const QString&, std::function<void(bool)> done) { done(true); });
    QSignalSpy finished(check.get(), &UpdateCheck::finished);
    check->start();
    // Waits until the request has reached the server, so the check is destroyed with a request in
    // flight and not before it was sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.requested().isEmpty(); }, 10000));
    check.reset();  // as at exit: the silent host is not waited for
    // Destroying the check must not report an outcome. The spy keeps its own list, so it can be
    // read after its sender is gone.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(seen.offers.isEmpty());
}

// The application's own conditions: HTTPS only. A loopback TLS server with a certificate made at
// test time stands in for the update host.
TEST_F(UpdateCheckTest, OverHttpsOnlyRedirectsThatStayOnHttpsAreFollowed) {
    // Two servers take part: this one speaks TLS, while the fixture's `server` is plain HTTP and
    // serves as the redirect target that must not be followed.
    LoopbackServer host(/*tls=*/true);
    auto s = settings();
    s.allowPlainHttp = false;
    // The certificate was made for this run and no system store knows it, so without this line the
    // handshake would fail.
    s.extraTrustedCertificates = {host.certificate()};
    s.endpoints = {host.base() + QStringLiteral("/{{target}}/{{current_version}}"), host.base() + QStringLiteral("/feed")};

    // The first endpoint sends the check to plain HTTP: refused, and the second endpoint is
    // asked; its package arrives through a redirect that stays on HTTPS.
    server.route(QStringLiteral("/plain-feed"), {.body = release(QStringLiteral("9.0.0"), "sig")});
    host.route(QStringLiteral("/linux-x86_64/0.7.0"),
               {.status = 302, .location = (server.base() + QStringLiteral("/plain-feed")).toUtf8()});
    // Built by hand because release() would put the package address on the plain HTTP server.
    QJsonObject entry{{QStringLiteral("url"), host.base() + QStringLiteral("/latest.deb")},
                      {QStringLiteral("signature"), QString::fromUtf8(good(kPackage))}};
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
    // The exact order shows the whole path: the refused redirect, the second endpoint, the package
    // address, and the HTTPS address it redirects to.
    EXPECT_EQ(host.requested(), (QStringList{QStringLiteral("/linux-x86_64/0.7.0"), QStringLiteral("/feed"),
                                             QStringLiteral("/latest.deb"),
                                             QStringLiteral("/files/quenlark_0.8.0_amd64.deb")}));
    EXPECT_EQ(handedOverContent, kPackage);
}

TEST_F(UpdateCheckTest, AHostWhoseCertificateIsNotTrustedIsNotBelieved) {
    LoopbackServer host(/*tls=*/true);
    host.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), "sig")});
    // The host's certificate is deliberately left out of extraTrustedCertificates; that is the
    // difference from the test above.
    auto s = settings();
    s.allowPlainHttp = false;
    s.endpoints = {host.base() + QStringLiteral("/feed")};
    EXPECT_EQ(run(s), UpdateOutcome::NothingOffered);
    EXPECT_TRUE(host.requested().isEmpty());  // the handshake already failed
    EXPECT_TRUE(seen.offers.isEmpty());
}

// The signature binds the package to the offer: signed by our key, but for another version
// (a replay of an old package under a newer offer) or another platform, it is refused.
TEST_F(UpdateCheckTest, ASignatureMadeForAnotherReleaseOrPlatformIsRefusedAndDeleted) {
    // Each signature is made with our key over the right bytes, so the signed comment alone
    // decides. Offering 0.8.0 requires exactly "quenlark 0.8.0 linux-x86_64"; the entries with a
    // missing target, an extra word or a doubled space show that a prefix or a loose match is not
    // enough.
    const char* comments[] = {
        "quenlark 0.6.0 linux-x86_64",   // an old package offered as 0.8.0
        "quenlark 0.8.0 windows-x86_64",  // another platform's installer
        "quenlark 0.8.0",
        "test release",
        "quenlark 0.8.0 linux-x86_64 extra",
        "quenlark 0.8.0  linux-x86_64",
        "otherapp 0.8.0 linux-x86_64",
    };
    for (const char* comment : comments) {
        seen = {};
        handedOver.clear();
        server.route(QStringLiteral("/feed"),
                     {.body = release(QStringLiteral("0.8.0"), ours->sign(kPackage, QString::fromLatin1(comment)))});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage});
        EXPECT_EQ(run(settings()), UpdateOutcome::Failed) << comment;
        EXPECT_TRUE(handedOver.isEmpty()) << comment;
        ASSERT_EQ(seen.failures.size(), 1) << comment;
        EXPECT_TRUE(seen.failures[0].contains(QStringLiteral("deleted"))) << comment;
        EXPECT_EQ(leftInDownloads(), QStringList{}) << comment;
    }
}

TEST_F(UpdateCheckTest, TheApplicationNamesThePackageItselfWhateverTheFeedsAddressEndsWith) {
    // These addresses end in a script, a desktop entry, no extension, encoded slashes that climb
    // out of the folder, and a hidden name. None of them may influence the name on disk.
    for (const char* path : {"/files/run.sh", "/files/q.deb.desktop", "/files/noextension", "/files/..%2F..%2Fx.deb",
                             "/files/.hidden"}) {
        seen = {};
        handedOver.clear();
        server.route(QStringLiteral("/feed"),
                     {.body = release(QStringLiteral("0.8.0"), good(kPackage), QString::fromLatin1(path))});
        // The path is registered as QUrl encodes it and again as written, so the package is served
        // whichever spelling the request uses.
        server.route(QUrl(server.base() + QString::fromLatin1(path)).path(QUrl::FullyEncoded), {.body = kPackage});
        server.route(QString::fromLatin1(path), {.body = kPackage});
        EXPECT_EQ(run(settings()), UpdateOutcome::HandedOver) << path;
        ASSERT_EQ(handedOver.size(), 1) << path;
        EXPECT_EQ(handedOver[0], downloads.filePath(QStringLiteral("updates/quenlark_0.8.0_amd64.deb"))) << path;
        EXPECT_EQ(handedOverContent, kPackage) << path;
        // The package from the previous round is still in the folder, so a single file here also
        // shows that a new download replaces it.
        EXPECT_EQ(leftInDownloads(), QStringList{QStringLiteral("quenlark_0.8.0_amd64.deb")}) << path;
    }
}

// The download folder and the folder above it (~/.cache/Quenlark/updates) are the
// application's: a link at either is never followed, and nothing of what it points at (the
// user's own files, a package of theirs, the folder's mode) is touched.
TEST_F(UpdateCheckTest, ADownloadFolderReachedThroughALinkIsNeverUsed) {
    struct Case {
        const char* what;
        const char* link;         // made in the temporary folder, pointing at the user's folder
        const char* downloadDir;  // under the temporary folder
    };
    // In the first case the download folder is itself the link. In the second, "updates" is a real
    // folder, but the path to it goes through the link "cache", so checking the last component
    // alone would miss it.
    const Case cases[] = {
        {"the folder itself", "updates", "updates"},
        {"the folder above it", "cache", "cache/updates"},
    };
    for (const auto& c : cases) {
        const QString mine = downloads.filePath(QStringLiteral("mine-") + QLatin1String(c.link));
        ASSERT_TRUE(QDir().mkpath(mine + QStringLiteral("/updates")));
        // Two of these files are named like an old package. Cleaning up leftovers through the link
        // would delete them, which the listings below would show.
        for (const char* name : {"thesis.odt", "quenlark_0.7.0_amd64.deb", "updates/quenlark_0.7.0_amd64.deb"}) {
            QFile file(mine + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own");
        }
        // Mode 755, open to group and others, so that tightening the folder to its owner through
        // the link would be visible afterwards.
        QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
        // Read back from the file system, because QFileInfo also reports flags for the current
        // user that were not in the value set above.
        const auto permissions = QFileInfo(mine).permissions();
        ASSERT_TRUE(QFile::link(mine, downloads.filePath(QLatin1String(c.link))));

        server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), good(kPackage))});
        server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage});
        UpdateSettings s = settings();
        s.downloadDir = downloads.filePath(QLatin1String(c.downloadDir));
        seen = {};
        handedOver.clear();
        EXPECT_EQ(run(s), UpdateOutcome::Failed) << c.what;
        EXPECT_TRUE(handedOver.isEmpty()) << c.what;
        ASSERT_EQ(seen.failures.size(), 1) << c.what;
        EXPECT_TRUE(seen.failures[0].contains(QStringLiteral("is a link"))) << c.what << seen.failures[0].toStdString();
        // entryList sorts by name, so the expected names have to be given in that order.
        EXPECT_EQ(QDir(mine).entryList(QDir::Files), (QStringList{QStringLiteral("quenlark_0.7.0_amd64.deb"),
                                                                  QStringLiteral("thesis.odt")}))
            << c.what;
        EXPECT_EQ(QDir(mine + QStringLiteral("/updates")).entryList(QDir::Files),
                  QStringList{QStringLiteral("quenlark_0.7.0_amd64.deb")})
            << c.what;
        EXPECT_EQ(QFileInfo(mine).permissions(), permissions) << c.what;
        // The folder is refused before anything is fetched, not after a download that then has
        // nowhere to go.
        EXPECT_FALSE(server.requested().contains(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"))) << c.what;
    }
}

TEST_F(UpdateCheckTest, OnlyTheApplicationsOwnLeftoversAreRemovedAndLinksAmongThemAreNotFollowed) {
    const QString updates = downloads.filePath(QStringLiteral("updates"));
    const QString elsewhere = downloads.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(updates));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    auto write = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    };
    write(updates + QStringLiteral("/notes.txt"));                     // not ours: kept
    write(updates + QStringLiteral("/quenlark_0.7.0_amd64.deb"));      // an earlier attempt: removed
    write(updates + QStringLiteral("/quenlark_0.8.0_amd64.deb.part"));  // a download cut short: removed
    write(elsewhere + QStringLiteral("/precious.deb"));
    // A link named like an old package, to a file of the user's: the link goes, the file stays.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/precious.deb"), updates + QStringLiteral("/quenlark_0.6.0_amd64.deb")));
    // A dangling link with the very name of the package used to make every attempt fail.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/created-through-the-link"),
                            updates + QStringLiteral("/quenlark_0.8.0_amd64.deb")));

    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), good(kPackage))});
    server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage});
    EXPECT_EQ(run(settings()), UpdateOutcome::HandedOver) << seen.failures.join(" / ").toStdString();
    EXPECT_EQ(handedOverContent, kPackage);
    // QDir::System is needed to list dangling links; without it, one left behind would go unseen.
    // The .part file and both links must be gone, while notes.txt stays.
    EXPECT_EQ(QDir(updates).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("notes.txt"), QStringLiteral("quenlark_0.8.0_amd64.deb")}));
    // The dangling link had this very name, so the package must have replaced it with a regular
    // file and not been written through it.
    EXPECT_FALSE(QFileInfo(updates + QStringLiteral("/quenlark_0.8.0_amd64.deb")).isSymLink());
    // precious.deb survives the removal of the link that pointed at it, and no
    // "created-through-the-link" has appeared.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("precious.deb")});
    // Owner only, as the folder holds what the installer will run.
    EXPECT_EQ(QFileInfo(updates).permissions() & QFileDevice::Permissions(0x7077), QFileDevice::Permissions(0x7000));
}

TEST_F(UpdateCheckTest, WhenNoInstallerOpensThePackageTheUserIsToldWhereItIs) {
    installerOpens = false;
    server.route(QStringLiteral("/feed"), {.body = release(QStringLiteral("0.8.0"), good(kPackage))});
    server.route(QStringLiteral("/files/quenlark_0.8.0_amd64.deb"), {.body = kPackage});
    EXPECT_EQ(run(settings()), UpdateOutcome::Failed);
    const QString path = downloads.filePath(QStringLiteral("updates/quenlark_0.8.0_amd64.deb"));
    ASSERT_EQ(seen.failures.size(), 1);
    // Unlike a refused package, this one passed verification and stays on disk, so the message
    // gives its full path for the user to open by hand.
    EXPECT_TRUE(seen.failures[0].contains(path)) << seen.failures[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
}

// xdg-open starts at once but may then find no handler (exit status 3): only its exit status
// says whether the package was taken. A program of the same name on PATH stands in for it.
TEST(SystemHandlerTest, ThePackageCountsAsOpenedOnlyWhenXdgOpenSucceeds) {
    // This folder becomes the whole of PATH in each case, so an xdg-open installed on the machine
    // cannot be found. The scripts still run, as they name /bin/sh by its full path.
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    struct Case {
        const char* name;
        const char* script;  // nullptr: no xdg-open at all
        bool opened;
    };
    const Case cases[] = {
        {"a handler took it", "#!/bin/sh\nexit 0\n", true},
        {"no handler for the type", "#!/bin/sh\nexit 3\n", false},
        {"the handler failed", "#!/bin/sh\nexit 4\n", false},
        {"no xdg-open", nullptr, false},
    };
    for (const auto& c : cases) {
        const QString program = bin.filePath(QStringLiteral("xdg-open"));
        // Clears the script of the previous case; without this, the last case would find one and
        // not test a missing program.
        QFile::remove(program);
        if (c.script) {
            QFile file(program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.script);
            // Closing writes the buffered script to disk before anything tries to run it.
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", bin.path().toLocal8Bit());
        std::optional<bool> opened;
        openWithSystemHandler(bin.filePath(QStringLiteral("quenlark_0.8.0_amd64.deb")),
                              [&](bool answer) { opened = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 10000)) << c.name;
        // Restored after the answer has come, so the lookup of xdg-open has already used the
        // replaced PATH.
        qputenv("PATH", path);
        // With no answer at all, value_or supplies the opposite of what is expected, so silence
        // fails the case whichever way it should have gone.
        EXPECT_EQ(opened.value_or(!c.opened), c.opened) << c.name;
    }
}

// The tests need their own main because timers, sockets and signal waits run on Qt's event loop,
// which needs an application object that outlives every test.
int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen; "offscreen" lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
