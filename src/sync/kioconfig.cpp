/*
 * Sets how KIO's HTTP and WebDAV workers reach the server: the login is carried in the URL, and
 * worker settings are written through KIO's SlaveConfig.
 */
#include "sync/kioconfig.h"

#include <KIO/SlaveConfig>

#include <QStringList>

namespace KioConfig {

namespace {

void setForEveryProtocol(const QStringList &protocols, const QString &host, const QString &key, const QString &value)
{
    // SlaveConfig's calls are deprecated, so that warning is silenced around the loop.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (const QString &protocol : protocols)
        KIO::SlaveConfig::self()->setConfigData(protocol, host, key, value);
    QT_WARNING_POP
}

} // namespace

QUrl withLogin(QUrl url, const QString &user, const QString &password)
{
    // Each UTF-8 byte becomes one Latin-1 character, so KIO's Latin-1 encoding sends the original
    // bytes. A Cyrillic letter's two bytes go out unchanged.
    url.setUserName(QString::fromLatin1(user.toUtf8()));
    url.setPassword(QString::fromLatin1(password.toUtf8()));
    return url;
}

void setUpWorkers()
{
    const QStringList all { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("webdav"),
        QStringLiteral("webdavs") };
    setForEveryProtocol({ QStringLiteral("https"), QStringLiteral("webdavs") }, QString(), QStringLiteral("ssl_no_ui"),
        QStringLiteral("true"));
    setForEveryProtocol(all, QString(), QStringLiteral("UseCache"), QStringLiteral("false"));
}

} // namespace KioConfig
