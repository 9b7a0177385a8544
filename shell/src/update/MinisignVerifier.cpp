/*
 * Decides whether a file is what the holder of a minisign key signed, with libsodium doing the
 * hashing and the Ed25519 checks. A key file is first parsed into a MinisignPublicKey; verifyFile
 * then takes the signature text apart, compares key ids, reads the file and checks two signatures,
 * the file's own and then the one over the trusted comment. The first step that fails decides the
 * verdict. The overload taking a path only opens the file and passes it on to the one taking a
 * QFile.
 */
#include "MinisignVerifier.hpp"

#include <cstring>
#include <mutex>

#include <QFile>
#include <QList>

#include <sodium.h>

namespace quenlark::shell::update {

namespace {

constexpr unsigned char kAlgorithmLegacy[2] = {'E', 'd'};    // signs the file itself
constexpr unsigned char kAlgorithmPrehashed[2] = {'E', 'D'}; // signs its BLAKE2b-512 hash
constexpr QByteArrayView kUntrusted = "untrusted comment: ";
constexpr QByteArrayView kTrusted = "trusted comment: ";
// The legacy form signs the whole file in one piece, so it is read into memory; a package
// this large is refused rather than held.
constexpr qint64 kMaxLegacyBytes = 512LL * 1024 * 1024;

// sodium_init gives 0 the first time, 1 when the library was already set up and -1 on failure,
// hence the test for >= 0. The result is kept for the whole process, so a failure is not retried.
bool sodiumReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// Strict base64: what minisign writes, nothing else.
std::optional<QByteArray> decode(QByteArrayView line, qsizetype expectedSize) {
    // The size is counted in decoded bytes: a key line of 42 bytes is 56 characters of base64, a
    // signature line of 74 bytes is 100. A stray character ends the decoding instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(line.toByteArray(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize) return std::nullopt;
    return decoded.decoded;
}

// Accepts both line endings and ignores blank lines at the end: "a\r\nb\r\n" gives "a" and "b". A
// blank line in the middle stays, so it counts towards the exact number of lines the callers
// require.
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> result = text.split('\n');
    for (auto& line : result)
        if (line.endsWith('\r')) line.chop(1);
    while (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
    return result;
}

}  // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::fromFile(const QByteArray& text) {
    const auto fileLines = lines(text);
    if (fileLines.size() != 2 || !fileLines[0].startsWith(kUntrusted)) return std::nullopt;
    // The key line holds 2 algorithm bytes, the 8-byte key id and the 32-byte key, which is why
    // the copies below start at offsets 2 and 10.
    const auto raw = decode(fileLines[1], 2 + 8 + 32);
    // A public key is marked "Ed" whichever form its signatures take; "ED" occurs in signatures
    // only.
    if (!raw || std::memcmp(raw->constData(), kAlgorithmLegacy, 2) != 0) return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), raw->constData() + 2, 8);
    std::memcpy(key.key.data(), raw->constData() + 10, 32);
    return key;
}

std::optional<MinisignPublicKey> MinisignPublicKey::fromBase64File(const QByteArray& base64) {
    // Two layers of base64: this one wraps the whole file, and fromFile decodes the key line
    // inside it. Trimming comes first because a trailing newline would make the strict decoding
    // fail.
    auto decoded = QByteArray::fromBase64Encoding(base64.trimmed(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return fromFile(decoded.decoded);
}

SignatureCheck verifyFile(const QString& path, const QByteArray& signatureFile,
                          const MinisignPublicKey& key) {
    QFile file(path);
    // Not opened: the signature is still judged first, and the file then reads as unreadable.
    (void)file.open(QIODevice::ReadOnly);
    return verifyFile(file, signatureFile, key);
}

SignatureCheck verifyFile(QFile& file, const QByteArray& signatureFile, const MinisignPublicKey& key) {
    // The verdict starts as Malformed, so the plain returns below report that without setting it.
    SignatureCheck check;
    if (!sodiumReady()) return check;

    const auto sigLines = lines(signatureFile);
    if (sigLines.size() != 4 || !sigLines[0].startsWith(kUntrusted) ||
        !sigLines[2].startsWith(kTrusted))
        return check;
    const auto sig = decode(sigLines[1], 2 + 8 + crypto_sign_BYTES);
    const auto globalSig = decode(sigLines[3], crypto_sign_BYTES);
    if (!sig || !globalSig) return check;
    const auto* sigBytes = reinterpret_cast<const unsigned char*>(sig->constData());
    const bool prehashed = std::memcmp(sigBytes, kAlgorithmPrehashed, 2) == 0;
    if (!prehashed && std::memcmp(sigBytes, kAlgorithmLegacy, 2) != 0) return check;
    // The key id is only a label and proves nothing; comparing it here tells a different key apart
    // from a changed file, before any of the file is read.
    if (std::memcmp(sigBytes + 2, key.keyId.data(), 8) != 0) {
        check.verdict = SignatureVerdict::OtherKey;
        return check;
    }
    const unsigned char* signature = sigBytes + 10;

    if (!file.isOpen() || !file.isReadable()) {
        check.verdict = SignatureVerdict::Unreadable;
        return check;
    }
    int verified = -1;
    if (prehashed) {
        crypto_generichash_state state;
        // No hash key and the largest output, 64 bytes, which makes this plain BLAKE2b-512.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (;;) {
            // Reading 64 KiB at a time keeps memory use the same for any package size. A read may
            // return less than the buffer holds, so only `read` bytes are hashed.
            const qint64 read = file.read(chunk.data(), chunk.size());
            if (read < 0) {
                check.verdict = SignatureVerdict::Unreadable;
                return check;
            }
            if (read == 0) break;
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                      static_cast<unsigned long long>(read));
        }
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, hash, sizeof hash);
        verified = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
    } else {
        // A file of exactly 512 MiB is still accepted.
        if (file.size() > kMaxLegacyBytes) {
            check.verdict = SignatureVerdict::Unreadable;
            return check;
        }
        const QByteArray content = file.readAll();
        // readAll cannot report a failure itself, and a file cut short by a read error would
        // otherwise be judged BadSignature.
        if (file.error() != QFileDevice::NoError) {
            check.verdict = SignatureVerdict::Unreadable;
            return check;
        }
        verified = crypto_sign_verify_detached(
            signature, reinterpret_cast<const unsigned char*>(content.constData()),
            static_cast<unsigned long long>(content.size()), key.key.data());
    }
    if (verified != 0) {
        check.verdict = SignatureVerdict::BadSignature;
        return check;
    }

    // The global signature covers the file's signature followed by the trusted comment, so the
    // comment cannot be swapped for another one.
    const QByteArray comment = sigLines[2].mid(kTrusted.size());
    // Only the 64 signature bytes go in, without the algorithm and key id, followed by the comment
    // without its prefix. For "quenlark 0.8.0 linux-x86_64" that is 64 + 27 = 91 bytes.
    QByteArray signedComment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
    signedComment += comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalSig->constData()),
                                    reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    static_cast<unsigned long long>(signedComment.size()),
                                    key.key.data()) != 0) {
        check.verdict = SignatureVerdict::BadTrustedComment;
        return check;
    }
    check.verdict = SignatureVerdict::Valid;
    // Filled in only after both signatures hold, so a caller never gets a comment that failed its
    // check.
    check.trustedComment = QString::fromUtf8(comment);
    return check;
}

QString describe(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return QStringLiteral("The signature is valid.");
    case SignatureVerdict::Malformed:
        return QStringLiteral("The update came without a usable signature.");
    case SignatureVerdict::OtherKey:
        return QStringLiteral("The update was not signed with Quenlark's release key.");
    case SignatureVerdict::BadSignature:
        return QStringLiteral("The downloaded file does not match its signature.");
    case SignatureVerdict::BadTrustedComment:
        return QStringLiteral("The update's signature was tampered with.");
    case SignatureVerdict::Unreadable:
        return QStringLiteral("The downloaded file could not be read.");
    }
    // Reached only by a value outside the enum; the switch has no default, which lets the compiler
    // warn when a new verdict lacks a sentence.
    return {};
}

}  // namespace quenlark::shell::update
