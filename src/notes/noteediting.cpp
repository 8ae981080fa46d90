#include "mywidget.h"

#include "messages/messages.h"
#include "storage/diarystore.h"
#include "storage/notetimestamp.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>

#include <optional>

namespace {

const QString LoadLabel = QStringLiteral("Показать");
const QString StoreLabel = QStringLiteral("Обновить");

// A picker entry: "N. text", N the note's place in the canonical order.
struct NoteEntry {
    int number = 0;
    QString text;
};

std::optional<NoteEntry> readEntry(const QString &entry)
{
    const int dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0 || entry.midRef(dot, 2) != QLatin1String(". "))
        return std::nullopt;
    bool ok = false;
    const int number = entry.leftRef(dot).toInt(&ok, 10);
    if (!ok || number < 1)
        return std::nullopt;
    return NoteEntry { number, entry.mid(dot + 2) };
}

// The id of the note the entry shows, as the file holds it now. None when
// another program changed the notes since the pickers were filled, so that
// the note at that number is gone or is no longer the one shown.
std::optional<qint64> findNote(DiaryStore &diary, const QString &entry)
{
    const auto chosen = readEntry(entry);
    if (!chosen)
        return std::nullopt;
    QVector<Note> notes = diary.notesWithIds();
    arrangeNotes(notes);
    if (chosen->number > notes.size())
        return std::nullopt;
    const Note &note = notes.at(chosen->number - 1);
    if (note.text != chosen->text)
        return std::nullopt;
    return note.id;
}

// Writes nothing; shows the lists as the file is now.
void reportNoteGone(MyWidget &window)
{
    Messages::noteNotFound(&window);
    window.table_rasp();
    window.table_note();
}

// Opens the editor's range just enough for the date, so the exact stored
// date-time loads instead of the nearer end of the range.
void widenRangeFor(QDateTimeEdit *editor, const QDate &date)
{
    if (date < editor->minimumDate())
        editor->setMinimumDate(date);
    else if (date > editor->maximumDate())
        editor->setMaximumDate(date);
}

// "Показать": the note into date_2 and write_2; nothing is written.
void loadNote(MyWidget &window, DiaryStore &diary, qint64 id)
{
    const auto note = diary.noteById(id);
    if (!note) {
        reportNoteGone(window);
        return;
    }
    const QDateTime when = NoteTimestamp::parseOrThrow(note->date); // seconds 0
    widenRangeFor(window.date_2, when.date());
    window.date_2->setDateTime(when);
    window.write_2->setPlainText(note->text);
}

// "Обновить": date_2 and write_2 into the note, then every view afresh.
void storeEditedNote(MyWidget &window, DiaryStore &diary, qint64 id)
{
    const QDateTime when = window.date_2->dateTime();
    diary.updateNote(id, NoteTimestamp::write(when), weekdayIndex(when.date()), window.write_2->toPlainText());
    window.write_2->clear();
    window.table_rasp();
    window.table_note();
    window.table_note_date();
}

// The id of the note the picker's entry shows. An empty picker or a note
// that is gone is reported here, and gives none.
std::optional<qint64> resolveChosenNote(
    MyWidget &window, DiaryStore &diary, const QString &entry, void (*reportNoNote)(QWidget *))
{
    if (entry.isEmpty()) {
        reportNoNote(&window);
        return std::nullopt;
    }
    const auto id = findNote(diary, entry);
    if (!id)
        reportNoteGone(window);
    return id;
}

} // namespace

void MyWidget::check_note()
{
    runOperation(QStringLiteral("выполнение заметки"), [this] {
        DiaryStore diary = store();
        const auto id = resolveChosenNote(*this, diary, choose->currentText(), Messages::noNoteToComplete);
        if (!id)
            return;
        diary.deleteNote(*id);
        table_rasp();
        table_note();
    });
}

void MyWidget::add_note()
{
    runOperation(QStringLiteral("добавление заметки"), [this] {
        const QDateTime when = date_1->dateTime();
        const QString text = write->toPlainText();
        if (text.isEmpty()) {
            Messages::noteTextMissing(this);
            return;
        }
        store().insertNote(NoteTimestamp::write(when), weekdayIndex(when.date()), text);
        table_rasp();
        table_note();
    });
}

void MyWidget::update_note()
{
    // «Показать» writes nothing and so leaves no step.
    runOperation(QStringLiteral("изменение заметки"), [this] {
        const QString label = senderLabel();
        DiaryStore diary = store();
        const auto id = resolveChosenNote(*this, diary, choose_2->currentText(), Messages::noNoteToEdit);
        if (!id)
            return;
        if (label == LoadLabel)
            loadNote(*this, diary, *id);
        else if (label == StoreLabel)
            storeEditedNote(*this, diary, *id);
    });
}
