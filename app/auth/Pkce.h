#pragma once

#include <QByteArray>
#include <QString>

namespace brivon {

// The secrets of one browser sign-in: the PKCE verifier with its S256 challenge, the state that
// ties the callback to it and the nonce that ties the ID token to it.
struct Pkce {
    QString codeVerifier;
    QString challenge;
    QString state;
    QString nonce;

    // From the system's cryptographically secure generator.
    static Pkce generate();
    // base64url without "=".
    static QString encode(const QByteArray& bytes);
    static QString challengeOf(const QString& verifier);
};

}  // namespace brivon
