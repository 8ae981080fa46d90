#include "export/notetoevent.h"

#include "export/exporttext.h"
#include "storage/noteorder.h"

#include <KCalendarCore/Alarm>

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

constexpr int EventSeconds = 15 * 60;

// The stored wall-clock fields, read as a clock in zone shows them. A time
// the clocks skipped when they were put forward becomes the moment it
// would have been on the clock before the change.
QDateTime clockTime(const QDateTime &wallClock, const QTimeZone &zone)
{
    const QDateTime fields(wallClock.date(), wallClock.time(), Qt::UTC);
    if (zone == QTimeZone::utc())
        return fields;
    const QDateTime start(wallClock.date(), wallClock.time(), zone);
    if (start.isValid())
        return start;
    const int offsetBefore = zone.offsetFromUtc(fields.addSecs(-24 * 3600));
    return fields.addSecs(-offsetBefore).toTimeZone(zone);
}

} // namespace

namespace NoteToEvent {

QString firstLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QString();
}

// Stable for a note while it exists in the same diary file, whatever its
// text or date becomes.
QString uidPrefix(const QString &diaryFile)
{
    return diaryKey(diaryFile) + QStringLiteral("-note-");
}

QString diaryKey(const QString &diaryFile)
{
    const QFileInfo info(diaryFile);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("plonavir-%1").arg(QString::fromLatin1(hash));
}

QTimeZone computerZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid() || (zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) == 0 && !zone.hasDaylightTime()))
        return QTimeZone::utc();
    return zone;
}

// «Накануне в 19:00» is a time on the clock of the day before: its distance
// from the start is 23 or 25 hours across a change of the clocks.
QDateTime reminderMoment(const QDateTime &start, Reminder reminder, const QTimeZone &zone)
{
    switch (reminder) {
    case Reminder::Minutes15:
        return start.addSecs(-15 * 60);
    case Reminder::Hour:
        return start.addSecs(-60 * 60);
    case Reminder::EveningBefore:
        return clockTime(QDateTime(start.toTimeZone(zone).date().addDays(-1), QTime(19, 0)), zone);
    case Reminder::AtStart:
        break;
    }
    return start;
}

KCalendarCore::Event::Ptr build(
    const Note &note, const QString &uid, const QTimeZone &zone, const QDateTime &now, Reminder reminder)
{
    const QDateTime start = clockTime(note.when, zone);
    KCalendarCore::Event::Ptr event(new KCalendarCore::Event);
    event->setUid(uid);
    event->setDtStart(start);
    event->setDtEnd(start.addSecs(EventSeconds));
    const QString text = ExportText::withPlainLineBreaks(note.text);
    event->setSummary(firstLine(text));
    // A description that only repeats the title shows the note twice in
    // calendars; without one, a reader takes the title as the whole text.
    // Readers trim a title (KCalendarCore does), so spaces at either end
    // need the description too.
    if (event->summary().trimmed() != text)
        event->setDescription(text);
    // Past homework raises no reminders when a year of it is imported.
    if (start > now) {
        // Homework set tonight for tomorrow still rings, at its start.
        const QDateTime moment = reminderMoment(start, reminder, zone);
        const qint64 ahead = moment > now ? moment.secsTo(start) : 0;
        KCalendarCore::Alarm::Ptr alarm = event->newAlarm();
        alarm->setDisplayAlarm(event->summary());
        alarm->setStartOffset(KCalendarCore::Duration(-static_cast<int>(ahead)));
        alarm->setEnabled(true);
    }
    return event;
}

} // namespace NoteToEvent
