// Digest challenges read and answered: the RFC 7616 examples' own
// responses, the challenges real servers send, and a Cyrillic login hashed
// as UTF-8.
#include "dav/davdigest.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// RFC 7616, 3.9.1: user Mufasa, password "Circle of Life".
const QByteArray RfcChallenge = R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=%1, )"
                                R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                                R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
// A fixed client nonce makes the computed response repeatable, so it can be compared with a known
// value.
const QByteArray RfcCnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

// Puts the chosen algorithm name in place of the %1 marker in the challenge.
QByteArray rfcChallenge(const QByteArray &algorithm)
{
    QByteArray challenge = RfcChallenge;
    return challenge.replace("%1", algorithm);
}

// The value of one parameter of an Authorization header, quotes undone.
QByteArray param(const QByteArray &header, const QByteArray &name)
{
    // Looks for ", name=" first, which matches every parameter after the first, and falls back to
    // " name=" for the one directly after "Digest "; if neither is found the index is -1 + 1 = 0
    // and nothing is returned. For example, with ", nc=00000001, " the value starts just past "=",
    // is unquoted, and runs to the next comma, giving "00000001".
    const int at = header.indexOf(", " + name + '=') >= 0 ? header.indexOf(", " + name + '=') + 2
                                                          : header.indexOf(' ' + name + '=') + 1;
    if (at <= 0)
        return {};
    int from = at + name.size() + 1;
    const bool quoted = header.at(from) == '"';
    if (quoted)
        ++from;
    // A quoted value ends at the next quote, an unquoted one at the next comma, and a value with
    // neither runs to the end of the header.
    const int to = header.indexOf(quoted ? '"' : ',', from);
    return header.mid(from, (to < 0 ? header.size() : to) - from);
}

} // namespace

// Checks that challenges are parsed into an algorithm, nonce, qop and stale flag, and that
// authorization() builds a header whose response matches known or hand-computed values.
class tst_DavDigest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rfcExample_givesTheRfcsResponse_data();
    void rfcExample_givesTheRfcsResponse();
    void parse_data();
    void parse();
    void cyrillicLogin_hashedAsUtf8();
};

void tst_DavDigest::rfcExample_givesTheRfcsResponse_data()
{
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QByteArray>("response");
    // Each row pairs an algorithm name put into the same challenge with the response expected from
    // it.
    QTest::newRow("MD5") << QByteArray("MD5") << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
    QTest::newRow("SHA-256") << QByteArray("SHA-256")
                             << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

void tst_DavDigest::rfcExample_givesTheRfcsResponse()
{
    QFETCH(QByteArray, algorithm);
    QFETCH(QByteArray, response);
    const auto challenge = DavDigest::parse(rfcChallenge(algorithm));
    QVERIFY(challenge);
    // The request counter 1 must appear as eight hex digits, "00000001".
    const QByteArray header = DavDigest::authorization(
        *challenge, QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"), "GET", "/dir/index.html", 1, RfcCnonce);
    QVERIFY2(header.startsWith("Digest "), header.constData());
    QCOMPARE(param(header, "response"), response);
    QCOMPARE(param(header, "nc"), QByteArray("00000001"));
    // The challenge offers "auth, auth-int", and the answer must choose "auth".
    QCOMPARE(param(header, "qop"), QByteArray("auth"));
    // The opaque value must be sent back unchanged.
    QCOMPARE(param(header, "opaque"), QByteArray("FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS"));
    QCOMPARE(param(header, "username"), QByteArray("Mufasa"));
}

void tst_DavDigest::parse_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<QByteArray>("nonce");
    QTest::addColumn<bool>("qopAuth");
    QTest::addColumn<bool>("stale");

    // With no algorithm given, MD5 is assumed.
    QTest::newRow("Apache, MD5 without an algorithm")
        << QByteArray(R"(Digest realm="DAV", nonce="abc123", qop="auth")") << true << QByteArray("MD5")
        << QByteArray("abc123") << true << false;
    // The Digest parameters are found even when a Basic challenge with its own parameters comes
    // first in the same header.
    QTest::newRow("Basic and Digest offered in one header")
        << QByteArray(R"(Basic realm="x", charset="UTF-8", Digest realm="y", nonce="n1", algorithm=MD5, qop="auth")")
        << true << QByteArray("MD5") << QByteArray("n1") << true << false;
    // Of two Digest challenges the SHA-256 one is taken, together with its own nonce "s".
    QTest::newRow("the stronger of two algorithms")
        << QByteArray(R"(Digest realm="r", nonce="m", algorithm=MD5, qop="auth", )"
                      R"(Digest realm="r", nonce="s", algorithm=SHA-256, qop="auth")")
        << true << QByteArray("SHA-256") << QByteArray("s") << true << false;
    // stale=TRUE, written in capitals, still sets the flag.
    QTest::newRow("a stale nonce") << QByteArray(R"(Digest realm="r", nonce="n2", stale=TRUE, qop="auth")") << true
                                   << QByteArray("MD5") << QByteArray("n2") << true << true;
    // A challenge without qop is still answered, with qopAuth false.
    QTest::newRow("RFC 2069, no qop") << QByteArray(R"(Digest realm="r", nonce="old")") << true << QByteArray("MD5")
                                      << QByteArray("old") << false << false;
    QTest::newRow("Basic only") << QByteArray(R"(Basic realm="Radicale - Password Required")") << false << QByteArray()
                                << QByteArray() << false << false;
    // These three rows give no challenge: Basic only, qop offering only auth-int, and an algorithm
    // that is not handled.
    QTest::newRow("auth-int only") << QByteArray(R"(Digest realm="r", nonce="n", qop="auth-int")") << false
                                   << QByteArray() << QByteArray() << false << false;
    QTest::newRow("an algorithm unknown") << QByteArray(R"(Digest realm="r", nonce="n", algorithm=SHA-512-256)")
                                          << false << QByteArray() << QByteArray() << false << false;
    // Commas and escaped quotes inside a quoted value do not split parameters: the nonce stays
    // "n,3".
    QTest::newRow("a quoted comma and an escaped quote")
        << QByteArray(R"(Digest realm="a, \"b\"", nonce="n,3", qop="auth")") << true << QByteArray("MD5")
        << QByteArray("n,3") << true << false;
}

void tst_DavDigest::parse()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, answered);
    QFETCH(QByteArray, algorithm);
    QFETCH(QByteArray, nonce);
    QFETCH(bool, qopAuth);
    QFETCH(bool, stale);
    const auto challenge = DavDigest::parse(header);
    // Whether a challenge was returned must match the row; the fields are only checked when one
    // was.
    QCOMPARE(bool(challenge), answered);
    if (!challenge)
        return;
    QCOMPARE(challenge->algorithm, algorithm);
    QCOMPARE(challenge->nonce, nonce);
    QCOMPARE(challenge->qopAuth, qopAuth);
    QCOMPARE(challenge->stale, stale);
}

// The server hashes the name and password it holds as UTF-8 bytes; the
// answer must match that, name and all.
void tst_DavDigest::cyrillicLogin_hashedAsUtf8()
{
    const auto challenge = DavDigest::parse(R"(Digest realm="школа", nonce="N", qop="auth", charset=UTF-8)");
    QVERIFY(challenge);
    const QString user = QStringLiteral("ученик");
    const QString password = QStringLiteral("пароль-Ёж 7");
    // Request counter 3 and client nonce "c" are fed in the expected hash below as "00000003" and
    // "c".
    const QByteArray header = DavDigest::authorization(*challenge, user, password, "PROPFIND", "/dav/", 3, "c");
    const auto md5
        = [](const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); };
    // HA1 hashes name, realm and password as UTF-8; the realm literal in the source is already
    // UTF-8 bytes.
    const QByteArray ha1 = md5(user.toUtf8() + ":школа:" + password.toUtf8());
    // The expected response is MD5 over HA1, nonce, count, client nonce, qop and the hash of
    // method and URI, all joined by colons.
    const QByteArray expected = md5(ha1 + ":N:00000003:c:auth:" + md5("PROPFIND:/dav/"));
    QCOMPARE(param(header, "response"), expected);
    // The username goes into the header as raw UTF-8 bytes, not escaped.
    QCOMPARE(param(header, "username"), user.toUtf8());
}

QTEST_GUILESS_MAIN(tst_DavDigest)
#include "tst_davdigest.moc"
