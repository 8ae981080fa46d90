#ifndef PLONAVIR_WEEKDOCUMENT_H
#define PLONAVIR_WEEKDOCUMENT_H

#include "storage/diarystore.h"
#include "storage/noteorder.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class QPagedPaintDevice;
class QTextDocument;

// The printed school week: Monday to Saturday, eight lessons a day, and the
// notes dated on each of those days.
namespace WeekDocument {

constexpr int Days = DiaryStore::SchoolDays;

struct Week {
    QDate monday;
    std::array<QStringList, Days> lessons; // eight names a day, "" for an empty slot
    std::array<QVector<Note>, Days> notes; // in the order every list of notes uses
};

// Reads the week starting on monday. Throws StorageError.
Week read(DiaryStore &diary, const QDate &monday);

// «Расписание на dd.MM–dd.MM.yyyy».
QString title(const QDate &monday);

// The week as HTML for QTextDocument, every stored text escaped.
QString html(const Week &week);

// Puts the week into doc, laid out to wrap every text rather than clip it.
void build(QTextDocument &doc, const Week &week);

// Prints doc on an A4 landscape page set-up of device (PDF or printer);
// what does not fit goes on to further pages.
void setUpPage(QPagedPaintDevice &device);
void print(const QTextDocument &doc, QPagedPaintDevice &device);

} // namespace WeekDocument

#endif
