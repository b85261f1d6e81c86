/*
 * Draws the random values of a browser sign-in and derives the PKCE challenge from the verifier.
 */
#include "Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <vector>

namespace brivon {

namespace {
// Rounds up to whole 32-bit words and copies only the bytes asked for: 5 bytes take 2 words, of
// which the last 3 bytes are left out.
QByteArray randomBytes(int count) {
    std::vector<quint32> words(static_cast<std::size_t>((count + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), count);
}
}  // namespace

QString Pkce::encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// S256 hashes the verifier's text, not the random bytes it was encoded from.
QString Pkce::challengeOf(const QString& verifier) {
    return encode(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// 48 bytes encode to 64 characters, within the 43 to 128 that PKCE allows a verifier; 24 bytes
// give 32. State and nonce are separate draws, so neither reveals the other.
Pkce Pkce::generate() {
    const QString verifier = encode(randomBytes(48));
    return {.codeVerifier = verifier,
            .challenge = challengeOf(verifier),
            .state = encode(randomBytes(24)),
            .nonce = encode(randomBytes(24))};
}

}  // namespace brivon
