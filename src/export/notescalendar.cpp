#include "export/notescalendar.h"

#include "export/exportfile.h"
#include "export/noteevent.h"
#include "storage/diarystore.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>

#include <QTimeZone>

namespace NotesCalendar {

void write(DiaryStore &diary, const QString &path, const QDateTime &now)
{
    QVector<Note> notes;
    QString diaryFile;
    ExportFile::readDiary(path, [&] {
        diaryFile = diary.fileName();
        notes = diary.notesWithIds();
        arrangeNotes(notes);
    });

    const QTimeZone zone = NoteEvent::computerZone();
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(zone));
    const QString prefix = NoteEvent::uidPrefix(diaryFile);
    for (const Note &note : qAsConst(notes))
        calendar->addEvent(NoteEvent::build(note, NoteEvent::uid(prefix, note.id), zone, now));

    KCalendarCore::CalFormat::setApplication(QStringLiteral("Плонавир"), QStringLiteral("-//Plonavir//Diary//RU"));
    KCalendarCore::ICalFormat format;
    ExportFile::save(diary, path, format.toString(calendar).toUtf8());
}

} // namespace NotesCalendar
