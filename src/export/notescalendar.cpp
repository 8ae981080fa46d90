#include "export/notescalendar.h"

#include "export/exportfile.h"
#include "export/exporttext.h"
#include "export/notetoevent.h"
#include "storage/diarystore.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QLocale>
#include <QTimeZone>

namespace {

// The calendar library writes no date after the year 3000 (it writes
// 00000000 instead, which readers refuse, and with it the whole file).
const QDate LastWritableDate(3000, 12, 31);

bool writable(const KCalendarCore::Event &event)
{
    return event.dtStart().isValid() && event.dtEnd().isValid() && event.dtStart().date() <= LastWritableDate
        && event.dtEnd().date() <= LastWritableDate;
}

} // namespace

namespace NotesCalendar {

QVector<Note> write(DiaryStore &diary, const QString &path, const QDateTime &now)
{
    QVector<Note> notes;
    QString diaryFile;
    Reminder reminder = DefaultReminder;
    ExportFile::readDiary(path, [&] {
        diaryFile = diary.fileName();
        reminder = diary.reminder();
        notes = diary.notesWithIds();
        arrangeNotes(notes);
    });

    const QTimeZone zone = NoteToEvent::computerZone();
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    const QString prefix = NoteToEvent::uidPrefix(diaryFile);
    QVector<Note> leftOut;
    for (const Note &note : qAsConst(notes)) {
        KCalendarCore::Event::Ptr event
            = NoteToEvent::build(note, NoteToEvent::uid(prefix, note.id), zone, now, reminder);
        if (!writable(*event)) {
            leftOut.append(note);
            continue;
        }
        // The calendar is written once and dropped, so the changes the writer
        // makes to each alarm while writing it need never reach it: each such
        // notice would move the event in the calendar's index by date, a
        // search through every event of that day.
        event->startUpdates();
        calendar->addEvent(event);
    }

    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::ICalFormat format;
    ExportFile::save(diary, path, format.toString(calendar).toUtf8());
    return leftOut;
}

QString describe(const QVector<Note> &notes)
{
    QStringList names;
    for (const Note &note : notes) {
        QString summary = NoteToEvent::firstLine(ExportText::withPlainLineBreaks(note.text)).simplified();
        if (summary.size() > 40)
            summary = summary.left(39) + QStringLiteral("…");
        names.append(QStringLiteral("%1 «%2»").arg(
            QLocale::c().toString(note.when, QStringLiteral("dd.MM.yyyy HH:mm")), summary));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace NotesCalendar
