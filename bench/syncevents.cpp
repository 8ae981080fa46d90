/*
 * For each note of a diary whose date parses, builds the file name and iCalendar text the engine
 * would upload, so bench peers can send the same events. It opens the diary read-only and works
 * out the uid prefix, the computer's zone and the current time once. Each note then becomes a
 * one-event memory calendar, serialized on its own.
 */
#include "syncevents.h"

#include "export/notetoevent.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"
#include "storage/readonlydiary.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QDateTime>

std::vector<std::pair<QString, QByteArray>> SyncEvents::eventsOf(const QString &diary)
{
    ReadOnlyDiary readable(diary);
    DiaryStore store = readable.store();
    const QString prefix = NoteToEvent::uidPrefix(diary);
    const QTimeZone zone = NoteToEvent::computerZone();
    const QDateTime now = QDateTime::currentDateTime();
    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    std::vector<std::pair<QString, QByteArray>> events;
    for (Note note : store.notesWithIds()) {
        const auto when = NoteTimestamp::parse(note.date);
        if (!when)
            continue;
        // The parsed date and time fields are kept as they are but marked as UTC.
        note.when = QDateTime(when->date(), when->time(), Qt::UTC);
        const QString uid = NoteToEvent::uid(prefix, note.id);
        // Each note gets a calendar of its own, so each text holds exactly one event.
        KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
        calendar->addEvent(NoteToEvent::build(note, uid, zone, now));
        KCalendarCore::ICalFormat format;
        events.emplace_back(uid + QStringLiteral(".ics"), format.toString(calendar).toUtf8());
    }
    return events;
}
