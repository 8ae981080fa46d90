#include "sync/syncerrors.h"

#include <KDAV/DavError>
#include <KDAV/DavJobBase>
#include <KIO/Global>

namespace SyncErrors {

QString wrongPassword()
{
    return QStringLiteral("Сервер не принял имя пользователя или пароль.");
}

QString noNetwork()
{
    return QStringLiteral("Нет связи с сервером: проверьте подключение к сети.");
}

QString serverNotFound()
{
    return QStringLiteral("Сервер не найден: проверьте его адрес.");
}

QString untrustedCertificate()
{
    return QStringLiteral("Сертификату сервера эта система не доверяет, поэтому соединение отклонено.");
}

QString cannotConnectHere()
{
    return QStringLiteral("На этом компьютере не удалось открыть соединение, синхронизация повторится позже.");
}

QString nonsense()
{
    return QStringLiteral("Сервер ответил что-то непонятное: это не похоже на календарь CalDAV.");
}

QString noCalendar()
{
    return QStringLiteral("По этому адресу нет календаря с событиями.");
}

QString calendarTakesNoEvents()
{
    return QStringLiteral("Этот календарь не принимает события: выберите другой.");
}

QString passwordNeeded()
{
    return QStringLiteral("Нужен пароль от календаря.");
}

QString diaryFailed(const QString &reason)
{
    // A lock outlasted the busy time-out, or the file takes no writes: the
    // next sync tries again, as the window's own writes do.
    if (reason.contains(QLatin1String("locked"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return QStringLiteral("Дневник занят другой программой, синхронизация повторится позже.");
    if (reason.contains(QLatin1String("readonly"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("read-only"), Qt::CaseInsensitive))
        return QStringLiteral("Дневник открыт только для чтения, синхронизация невозможна.");
    return QStringLiteral("Дневник не удалось записать: %1.").arg(reason);
}

QString diaryReplaced()
{
    return QStringLiteral("Файл дневника удалён или заменён другим, синхронизация остановлена.");
}

QString forJob(const KJob *job)
{
    const auto *dav = qobject_cast<const KDAV::DavJobBase *>(job);
    const int response = dav ? dav->latestResponseCode() : 0;
    const int code = dav ? dav->davError().jobErrorCode() : job->error();
    const QString text = (dav ? dav->davError().internalErrorText() : QString()) + job->errorString();
    return forFailure(response, code, text);
}

QString forFailure(int response, int code, const QString &text)
{
    if (response == 401 || response == 403 || code == KIO::ERR_CANNOT_AUTHENTICATE || code == KIO::ERR_ACCESS_DENIED)
        return wrongPassword();
    if (response == 404 || response == 405 || code == KIO::ERR_DOES_NOT_EXIST)
        return noCalendar();
    // The server's own fault: trying again later is right.
    if (response >= 500 && response <= 599)
        return QStringLiteral("Сервер не смог ответить (ошибка %1), синхронизация повторится позже.").arg(response);
    if (code == KIO::ERR_UNKNOWN_HOST)
        return serverNotFound();
    if (text.contains(QLatin1String("SSL"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("certificate"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("TLS"), Qt::CaseSensitive))
        return untrustedCertificate();
    if (code == KIO::ERR_CANNOT_CONNECT || code == KIO::ERR_CONNECTION_BROKEN || code == KIO::ERR_SERVER_TIMEOUT
        || code == KIO::ERR_CANNOT_CREATE_SOCKET || code == KIO::ERR_WORKER_DIED)
        return noNetwork();
    // KIO could not start its worker here: nothing reached the server.
    if (code == KIO::ERR_CANNOT_CREATE_WORKER)
        return cannotConnectHere();
    return nonsense();
}

QString alreadySyncing()
{
    return QStringLiteral("синхронизация этого дневника уже идёт");
}

QString serverSilent(const QString &host)
{
    return QStringLiteral("Сервер %1 не ответил за минуту, синхронизация повторится позже.").arg(host);
}

QString lessonsCalendarIsNotes()
{
    return QStringLiteral("Для уроков нужен другой календарь, не тот, где заметки.");
}

QString lessonsNeedBells()
{
    return QStringLiteral("Уроки: в дневнике нет времени звонков (его задают в «Дневник» → «Звонки…»), поэтому в "
                          "календарь они не попали");
}

QString lessonsFailed(const QString &calendarName, const QString &reason)
{
    QString why = reason;
    // The reason is a sentence of its own; here it ends this one.
    if (why.size() > 1 && why.at(1).isLower())
        why[0] = why.at(0).toLower();
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Заметки синхронизированы, а уроки в календарь «%1» не записаны: %2.").arg(calendarName, why);
}

} // namespace SyncErrors
