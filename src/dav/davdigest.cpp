/*
 * Parses a WWW-Authenticate header into its challenges, picks the strongest Digest challenge it
 * can answer, and builds the Authorization header that answers it. Reader walks the header byte by
 * byte, challenges() groups each scheme with its parameters, and parse() reads the Digest ones
 * into a Challenge. authorization() then hashes the login, method and URI with that challenge's
 * nonce.
 */
#include "dav/davdigest.h"

#include <QCryptographicHash>
#include <QList>
#include <QPair>

namespace {

using Param = QPair<QByteArray, QByteArray>;

bool isTokenChar(char c)
{
    // Bytes outside visible ASCII, and the listed separators, end a token.
    return c > ' ' && c < 127 && !QByteArray("()<>@,;:\\\"/[]?={}").contains(c);
}

// One challenge: its scheme and its parameters, quotes undone.
struct Parsed {
    QByteArray scheme;
    QList<Param> params;
};

class Reader {
public:
    explicit Reader(const QByteArray &text)
        : text(text)
    {
    }
    bool atEnd()
    {
        skipSpace();
        return at >= text.size();
    }
    void skipSpace()
    {
        while (at < text.size() && (text.at(at) == ' ' || text.at(at) == '\t'))
            ++at;
    }
    bool skip(char c)
    {
        skipSpace();
        if (at < text.size() && text.at(at) == c) {
            ++at;
            return true;
        }
        return false;
    }
    QByteArray token()
    {
        skipSpace();
        const int from = at;
        while (at < text.size() && isTokenChar(text.at(at)))
            ++at;
        return text.mid(from, at - from);
    }
    // A quoted value loses its quotes and backslash escapes, and an unterminated one takes the
    // rest of the header.
    QByteArray value()
    {
        skipSpace();
        if (at >= text.size() || text.at(at) != '"')
            return token();
        QByteArray quoted;
        for (++at; at < text.size() && text.at(at) != '"'; ++at) {
            if (text.at(at) == '\\' && at + 1 < text.size())
                ++at;
            quoted.append(text.at(at));
        }
        // Steps past the closing quote. If there was none, the position lands past the end, which
        // atEnd() also treats as the end.
        ++at;
        return quoted;
    }
    // True where a parameter (name=) follows rather than a new scheme.
    bool paramFollows()
    {
        // Looks ahead without moving. In "Digest realm=x, Basic realm=y", after the comma "Basic"
        // is followed by a name rather than '=', so a new challenge starts there.
        const int saved = at;
        const bool named = !token().isEmpty() && skip('=');
        at = saved;
        return named;
    }

private:
    QByteArray text;
    int at = 0;
};

QList<Parsed> challenges(const QByteArray &header)
{
    QList<Parsed> found;
    Reader reader(header);
    while (!reader.atEnd()) {
        if (reader.skip(','))
            continue;
        Parsed challenge { reader.token().toLower(), {} };
        // A character that cannot start a token stops the parse; the challenges found so far are
        // kept.
        if (challenge.scheme.isEmpty())
            break;
        while (!reader.atEnd()) {
            // Empty list items between parameters are skipped.
            while (reader.skip(','))
                ;
            if (reader.atEnd() || !reader.paramFollows())
                break;
            const QByteArray name = reader.token().toLower();
            reader.skip('=');
            challenge.params.append({ name, reader.value() });
        }
        found.append(challenge);
    }
    return found;
}

QByteArray valueOf(const Parsed &challenge, const char *name)
{
    for (const Param &param : challenge.params) {
        // challenges() lowercased the names, so callers pass lowercase names. The first of a
        // repeated parameter wins.
        if (param.first == name)
            return param.second;
    }
    return {};
}

// SHA-256 ranks above MD5. Any other algorithm ranks 0 and is not answered.
int strength(const QByteArray &algorithm)
{
    const QByteArray upper = algorithm.toUpper();
    if (upper == "SHA-256" || upper == "SHA-256-SESS")
        return 2;
    if (upper == "MD5" || upper == "MD5-SESS")
        return 1;
    return 0;
}

QByteArray hashHex(const QByteArray &algorithm, const QByteArray &data)
{
    const auto kind = algorithm.toUpper().startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    return QCryptographicHash::hash(data, kind).toHex();
}

// Backslashes and double quotes are escaped, so a value that holds a quote still ends at its own
// closing quote.
QByteArray quoted(const QByteArray &value)
{
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

} // namespace

namespace DavDigest {

std::optional<Challenge> parse(const QByteArray &wwwAuthenticate)
{
    std::optional<Challenge> best;
    for (const Parsed &parsed : challenges(wwwAuthenticate)) {
        if (parsed.scheme != "digest")
            continue;
        Challenge challenge;
        challenge.realm = valueOf(parsed, "realm");
        challenge.nonce = valueOf(parsed, "nonce");
        challenge.opaque = valueOf(parsed, "opaque");
        challenge.algorithm = valueOf(parsed, "algorithm");
        if (challenge.algorithm.isEmpty())
            challenge.algorithm = "MD5";
        const QByteArray qop = valueOf(parsed, "qop");
        // qop may list several values, such as auth and auth-int; only auth is looked for.
        const QList<QByteArray> offered = qop.split(',');
        challenge.qopAuth = std::any_of(
            offered.cbegin(), offered.cend(), [](const QByteArray &one) { return one.trimmed() == "auth"; });
        challenge.stale = valueOf(parsed, "stale").toLower() == "true";
        // A qop this client does not speak (auth-int only) is not answered.
        if (challenge.nonce.isEmpty() || strength(challenge.algorithm) == 0 || (!qop.isEmpty() && !challenge.qopAuth))
            continue;
        // Only a strictly stronger challenge replaces the best one, so of two equal ones the first
        // is kept.
        if (!best || strength(challenge.algorithm) > strength(best->algorithm))
            best = challenge;
    }
    return best;
}

QByteArray authorization(const Challenge &challenge, const QString &user, const QString &password,
    const QByteArray &method, const QByteArray &uri, int nc, const QByteArray &cnonce)
{
    const QByteArray &algorithm = challenge.algorithm;
    const QByteArray name = user.toUtf8();
    QByteArray ha1 = hashHex(algorithm, name + ':' + challenge.realm + ':' + password.toUtf8());
    // With a -sess algorithm the first hash is hashed again together with the nonce and the client
    // nonce.
    if (algorithm.toUpper().endsWith("-SESS"))
        ha1 = hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + cnonce);
    const QByteArray ha2 = hashHex(algorithm, method + ':' + uri);
    // The nonce count as eight lowercase hex digits: 1 gives 00000001, and 26 gives 0000001a.
    const QByteArray count = QByteArray::number(nc, 16).rightJustified(8, '0');
    // Without qop, the older form hashes only the first hash, the nonce and the second hash, and
    // nc, cnonce and qop stay out of the header as well.
    const QByteArray response = challenge.qopAuth
        ? hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
        : hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + ha2);
    // The name goes as its UTF-8 bytes, as curl and the servers that take a
    // Cyrillic login compare it; RFC 7616's username* is rarely read.
    QByteArray header = "Digest username=" + quoted(name) + ", realm=" + quoted(challenge.realm)
        + ", uri=" + quoted(uri) + ", algorithm=" + algorithm + ", nonce=" + quoted(challenge.nonce);
    if (challenge.qopAuth)
        header += ", nc=" + count + ", cnonce=" + quoted(cnonce) + ", qop=auth";
    header += ", response=" + quoted(response);
    if (!challenge.opaque.isEmpty())
        header += ", opaque=" + quoted(challenge.opaque);
    return header;
}

} // namespace DavDigest
