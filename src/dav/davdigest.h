#ifndef PLONAVIR_DAVDIGEST_H
#define PLONAVIR_DAVDIGEST_H

#include <QByteArray>
#include <QString>

#include <optional>

// HTTP Digest (RFC 7616) worked out here rather than by Qt, whose
// authenticator sends a name or password in Latin-1: a Cyrillic login
// would go out as question marks. The user name and password are hashed
// as UTF-8, as the RFC's charset parameter names.
namespace DavDigest {

struct Challenge {
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque; // sent back as it came, where it came
    QByteArray algorithm; // MD5, MD5-sess, SHA-256 or SHA-256-sess
    bool qopAuth = false; // qop=auth offered; without any qop, RFC 2069's form
    bool stale = false; // the nonce ran out, the login itself was not refused
};

// The Digest challenge among a WWW-Authenticate header's challenges (the
// strongest algorithm where several are offered); none when the server
// asks for no Digest this client can answer.
std::optional<Challenge> parse(const QByteArray &wwwAuthenticate);

// The Authorization header's value for one request; nc counts the
// requests sent with this nonce, from 1.
QByteArray authorization(const Challenge &challenge, const QString &user, const QString &password,
    const QByteArray &method, const QByteArray &uri, int nc, const QByteArray &cnonce);

} // namespace DavDigest

#endif
