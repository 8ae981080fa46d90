/*
 * Turns the server text a pupil types into a web URL and tells when a login for it would travel
 * unencrypted.
 */
#include "sync/serveraddress.h"

namespace ServerAddress {

QUrl fromTyped(const QString &typed)
{
    QString text = typed.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    return url.isValid() && web && !url.host().isEmpty() ? url : QUrl();
}

bool sendsPasswordInClear(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") && url.host() != QLatin1String("127.0.0.1")
        && url.host() != QLatin1String("localhost");
}

} // namespace ServerAddress
