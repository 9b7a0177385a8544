// Minisign signatures made at test time by the minisign program, checked by our verifier.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <quenlark/config.hpp>

#include "MinisignVerifier.hpp"
#include "UpdateSettings.hpp"
#include "UpdateTestSupport.hpp"

using namespace quenlark::shell::update;
using quenlark::shell::update::test::SigningKey;

namespace {

// Checks the verifier against signatures made by real key pairs, and the forms in which a public
// key is read. Two pairs are made once in SetUpTestSuite and shared by all tests, so key() works
// only after that has run. The verifying tests sign the package, write a file into their own
// temporary directory and hand both to verifyFile with the public key of ours; theirs serves as
// the wrong signer.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ours = new SigningKey;
        theirs = new SigningKey;
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
    }

    // Each call replaces the same package.deb, so a path returned earlier then leads to the new
    // content. The QFile closes on return, which flushes the data before the caller verifies it.
    QString write(const QByteArray& data) {
        const QString path = dir.filePath(QStringLiteral("package.deb"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        return path;
    }

    MinisignPublicKey key() const { return *MinisignPublicKey::fromBase64File(ours->publicKeyBase64()); }

    static inline SigningKey* ours = nullptr;
    static inline SigningKey* theirs = nullptr;
    QTemporaryDir dir;
};

const QByteArray kPackage = QByteArray("!<arch>\n") + QByteArray(200000, 'q');

// Lines count from 0: untrusted comment, signature, trusted comment, global signature. The final
// line break survives, since split keeps the empty piece after it and join puts it back.
QByteArray replaceLine(const QByteArray& signature, int index, const QByteArray& line) {
    auto lines = signature.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

}  // namespace

TEST_F(SignatureTest, TheConfiguredKeyFormIsTheBase64OfATwoLinePublicKeyFile) {
    const QByteArray base64 = ours->publicKeyBase64();
    // 152 characters, unless minisign wrote the key id in its comment with fewer than 15 hex
    // digits (it drops leading zeros), which a key made at random does now and then.
    const QByteArray keyId = ours->publicKeyFile().split('\n').first().split(' ').last();
    // A 16-digit id makes a file of 113 bytes and a 15-digit id one of 112; both fill 38 base64
    // groups, which is 152 characters. With 14 digits it is 111 bytes, 37 groups and 148
    // characters.
    if (keyId.size() >= 15) EXPECT_EQ(base64.size(), 152) << keyId.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(base64).count('\n'), 2);
    EXPECT_TRUE(MinisignPublicKey::fromBase64File(base64));
    EXPECT_TRUE(MinisignPublicKey::fromFile(ours->publicKeyFile()));

    for (const QByteArray& bad : {QByteArray(), QByteArray("not base64 at all!"), base64.left(100),
                                  QByteArray("dW50cnVzdGVkIGNvbW1lbnQ6IHgK")}) {
        EXPECT_FALSE(MinisignPublicKey::fromBase64File(bad)) << bad.toStdString();
    }
}

TEST_F(SignatureTest, TheApplicationsBuiltInKeyIsAUsableMinisignKey) {
    const auto settings = applicationUpdateSettings(quenlark::appConfig());
    EXPECT_EQ(settings.publicKey.size(), 152);
    EXPECT_TRUE(MinisignPublicKey::fromBase64File(settings.publicKey));
    EXPECT_EQ(settings.currentVersion, QStringLiteral("0.7.0"));
    EXPECT_FALSE(settings.allowPlainHttp);
    // The checks above run in every build; without endpoints the test ends here as skipped, before
    // the list is indexed.
    if (settings.endpoints.isEmpty()) GTEST_SKIP() << "built without an update host";
    ASSERT_EQ(settings.endpoints.size(), 2);
    EXPECT_TRUE(settings.endpoints[0].startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(settings.endpoints[0].endsWith(QStringLiteral("/{{target}}/{{current_version}}")));
    EXPECT_TRUE(settings.endpoints[1].endsWith(QStringLiteral("/feed")));
}

TEST_F(SignatureTest, AcceptsAGoodSignatureInBothForms) {
    const QString path = write(kPackage);
    for (const bool legacy : {false, true}) {
        // verifyFile is not told which form it gets, so it has to tell from the signature itself.
        const auto check = verifyFile(path, ours->sign(kPackage, QStringLiteral("quenlark 0.8.0"), legacy), key());
        EXPECT_EQ(check.verdict, SignatureVerdict::Valid) << "legacy " << legacy;
        EXPECT_EQ(check.trustedComment, QStringLiteral("quenlark 0.8.0"));
    }
}

TEST_F(SignatureTest, RefusesEveryMismatch) {
    const QByteArray good = ours->sign(kPackage);
    QByteArray tampered = kPackage;
    tampered[5000] = 'x';
    const QByteArray sigLine = good.split('\n')[1];
    QByteArray flippedSig = QByteArray::fromBase64(sigLine);
    // The decoded line holds 2 bytes of algorithm, 8 of key id and 64 of signature, so byte 20
    // lies in the last part. Algorithm and key id still match, and the verdict is BadSignature
    // rather than Malformed or OtherKey.
    flippedSig[20] = static_cast<char>(flippedSig[20] ^ 1);

    struct Case {
        const char* name;
        QByteArray file;
        QByteArray signature;
        SignatureVerdict expected;
    };
    // A changed trusted comment leaves the file's own signature intact and breaks only the global
    // signature, which covers that comment, hence its separate verdict.
    const Case cases[] = {
        {"a changed file", tampered, good, SignatureVerdict::BadSignature},
        {"a file cut short", kPackage.left(1000), good, SignatureVerdict::BadSignature},
        {"another key", kPackage, theirs->sign(kPackage), SignatureVerdict::OtherKey},
        {"a changed signature", kPackage, replaceLine(good, 1, flippedSig.toBase64()), SignatureVerdict::BadSignature},
        {"a changed trusted comment", kPackage, replaceLine(good, 2, "trusted comment: quenlark 9.9.9"),
         SignatureVerdict::BadTrustedComment},
        {"no signature", kPackage, QByteArray(), SignatureVerdict::Malformed},
        {"two lines only", kPackage, good.split('\n').mid(0, 2).join('\n'), SignatureVerdict::Malformed},
        {"a public key in its place", kPackage, ours->publicKeyFile(), SignatureVerdict::Malformed},
        {"a global signature that is not base64", kPackage, replaceLine(good, 3, "%%%"), SignatureVerdict::Malformed},
        {"an unknown algorithm", kPackage, replaceLine(good, 1, "Xy" + sigLine.mid(2)), SignatureVerdict::Malformed},
    };
    for (const auto& c : cases) {
        const QString path = write(c.file);
        EXPECT_EQ(verifyFile(path, c.signature, key()).verdict, c.expected) << c.name;
    }
    // Signature and key are both good here, so only the absent file can cause the verdict.
    EXPECT_EQ(verifyFile(dir.filePath(QStringLiteral("absent.deb")), good, key()).verdict,
              SignatureVerdict::Unreadable);
}
