/*
 * Turns sync failures into the one sentence the pupil is shown. Most functions return a fixed
 * sentence; diaryFailed, serverSilent, lessonsFailed and redirectedElsewhere fill in a reason, a
 * host, a calendar name or an address. forAnswer maps a DavAnswer: first by its transport failure,
 * then by its HTTP status. Nothing is kept between calls.
 */
#include "sync/syncerrors.h"

#include "dav/davclient.h"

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

// The reason is matched by case-insensitive substring, so any text containing "locked" or "busy"
// gets the retry-later sentence; any reason that matches no word is quoted after the colon as it
// came.
QString diaryFailed(const QString &reason)
{
    // A lock outlasted the busy time-out, or the file takes no writes: the
    // next sync tries again, as the window's own writes do.
    if (reason.contains(QLatin1String("locked"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return QStringLiteral("Дневник занят другой программой, синхронизация повторится позже.");
    // Both spellings, "readonly" and "read-only", are matched.
    if (reason.contains(QLatin1String("readonly"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("read-only"), Qt::CaseInsensitive))
        return QStringLiteral("Дневник открыт только для чтения, синхронизация невозможна.");
    return QStringLiteral("Дневник не удалось записать: %1.").arg(reason);
}

QString diaryReplaced()
{
    return QStringLiteral("Файл дневника удалён или заменён другим, синхронизация остановлена.");
}

QString forAnswer(const DavAnswer &answer)
{
    // The status is looked at only when failure is None; a Cancelled request is worded the same as
    // a lost network.
    switch (answer.failure) {
    case DavAnswer::HostNotFound:
        return serverNotFound();
    case DavAnswer::Tls:
        return untrustedCertificate();
    case DavAnswer::Network:
    case DavAnswer::Cancelled:
        return noNetwork();
    case DavAnswer::RedirectElsewhere:
        return redirectedElsewhere(answer.redirectTarget);
    case DavAnswer::TooManyRedirects:
        return tooManyRedirects();
    case DavAnswer::TooLarge:
        return answerTooLarge();
    case DavAnswer::None:
        break;
    }
    // Example: 401 or 403 gives wrongPassword, 404 or 405 gives noCalendar, and 503 gives the
    // retry-later sentence with 503 in it. A status such as 200 or 302 reaching here falls through
    // to nonsense.
    const int response = answer.status;
    if (response == 401 || response == 403)
        return wrongPassword();
    if (response == 404 || response == 405)
        return noCalendar();
    // The server's own fault: trying again later is right.
    if (response >= 500 && response <= 599)
        return QStringLiteral("Сервер не смог ответить (ошибка %1), синхронизация повторится позже.").arg(response);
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
    // Example: a reason "Нет связи… сети." has a lowercase second letter, so its capital is
    // lowered and its final full stop chopped before it is joined after the colon. A reason whose
    // second letter is a capital, such as an abbreviation, keeps its first letter as it is.
    QString why = reason;
    // The reason is a sentence of its own; here it ends this one.
    if (why.size() > 1 && why.at(1).isLower())
        why[0] = why.at(0).toLower();
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Заметки синхронизированы, а уроки в календарь «%1» не записаны: %2.").arg(calendarName, why);
}

QString redirectedElsewhere(const QUrl &target)
{
    // User name, password, query and fragment are dropped from the address shown.
    return QStringLiteral("Сервер перенаправил на другой адрес (%1); синхронизация туда не идёт.")
        .arg(target.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

QString tooManyRedirects()
{
    // The five and the 64 MB are only stated in these sentences; nothing here checks them.
    return QStringLiteral("Сервер перенаправлял запрос больше пяти раз подряд; синхронизация остановлена.");
}

QString answerTooLarge()
{
    return QStringLiteral("Ответ сервера больше 64 МБ; дневник не изменён.");
}

} // namespace SyncErrors
