#include "export/notescalendar.h"

#include "export/exportfile.h"
#include "export/exporttext.h"
#include "storage/diarystore.h"

#include <KCalendarCore/Alarm>
#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace {

constexpr int EventSeconds = 15 * 60;

// The calendar library writes no date after the year 3000 (it writes
// 00000000 instead, which readers refuse, and with it the whole file).
const QDate LastWritableDate(3000, 12, 31);

bool writable(const QDateTime &start, const QDateTime &end)
{
    return start.isValid() && end.isValid() && start.date() <= LastWritableDate && end.date() <= LastWritableDate;
}

// The first line that holds anything; a calendar shows it as the title.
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
    const QFileInfo info(diaryFile);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("plonavir-%1-note-").arg(QString::fromLatin1(hash));
}

// This computer's zone; a clock on plain UTC is written as UTC times, for
// which no time-zone definition is needed.
QTimeZone computerZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid() || (zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) == 0 && !zone.hasDaylightTime()))
        return QTimeZone::utc();
    return zone;
}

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

namespace NotesCalendar {

QVector<Note> write(DiaryStore &diary, const QString &path, const QDateTime &now)
{
    QVector<Note> notes;
    QString diaryFile;
    ExportFile::readDiary(path, [&] {
        diaryFile = diary.fileName();
        notes = diary.notesWithIds();
        arrangeNotes(notes);
    });

    const QTimeZone zone = computerZone();
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    const QString prefix = uidPrefix(diaryFile);
    QVector<Note> leftOut;
    for (const Note &note : qAsConst(notes)) {
        const QDateTime start = clockTime(note.when, zone);
        if (!writable(start, start.addSecs(EventSeconds))) {
            leftOut.append(note);
            continue;
        }
        KCalendarCore::Event::Ptr event(new KCalendarCore::Event);
        // The calendar is written once and dropped, so the changes the writer
        // makes to each alarm while writing it need never reach it: each such
        // notice would move the event in the calendar's index by date, a
        // search through every event of that day.
        event->startUpdates();
        event->setUid(prefix + QString::number(note.id));
        event->setDtStart(start);
        event->setDtEnd(start.addSecs(EventSeconds));
        const QString text = ExportText::withPlainLineBreaks(note.text);
        event->setSummary(firstLine(text));
        event->setDescription(text);
        // Past homework raises no reminders when a year of it is imported.
        if (start > now) {
            KCalendarCore::Alarm::Ptr alarm = event->newAlarm();
            alarm->setDisplayAlarm(event->summary());
            alarm->setStartOffset(KCalendarCore::Duration(0));
            alarm->setEnabled(true);
        }
        calendar->addEvent(event);
    }

    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::ICalFormat format;
    ExportFile::save(path, format.toString(calendar).toUtf8());
    return leftOut;
}

QString describe(const QVector<Note> &notes)
{
    QStringList names;
    for (const Note &note : notes) {
        QString summary = firstLine(ExportText::withPlainLineBreaks(note.text)).simplified();
        if (summary.size() > 40)
            summary = summary.left(39) + QStringLiteral("…");
        names.append(QStringLiteral("%1 «%2»").arg(
            QLocale::c().toString(note.when, QStringLiteral("dd.MM.yyyy HH:mm")), summary));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace NotesCalendar
