#pragma once
#include <array>
#include <optional>

#include <QByteArray>
#include <QString>

class QFile;

namespace quenlark::shell::update {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    // The two-line public-key file ("untrusted comment: ..." and the key line).
    static std::optional<MinisignPublicKey> fromFile(const QByteArray& text);
    // The form the build is configured with: the public-key file in base64 (152 characters).
    static std::optional<MinisignPublicKey> fromBase64File(const QByteArray& base64);
};

enum class SignatureVerdict {
    Valid,
    Malformed,         // not a minisign signature file
    OtherKey,          // signed, but with a key other than ours
    BadSignature,      // the file is not what was signed
    BadTrustedComment, // the trusted comment was changed after signing
    Unreadable,        // the file could not be read
};

struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::Malformed;
    QString trustedComment;  // set when Valid
};

// Checks the file at `path` against a minisign signature file (both the prehashed form minisign
// writes by default and the legacy one), then the global signature over the trusted comment.
// Reads the file and nothing else; the caller decides what happens to it.
SignatureCheck verifyFile(const QString& path, const QByteArray& signatureFile,
                          const MinisignPublicKey& key);
// The same on a file already open for reading (read from its current position to its end), so
// the caller can check exactly the file it wrote, whatever happens to its name meanwhile.
SignatureCheck verifyFile(QFile& file, const QByteArray& signatureFile, const MinisignPublicKey& key);

// A sentence for the user.
QString describe(SignatureVerdict verdict);

}  // namespace quenlark::shell::update
