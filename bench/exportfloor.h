#ifndef PLONAVIR_BENCH_EXPORTFLOOR_H
#define PLONAVIR_BENCH_EXPORTFLOOR_H

class QDate;
class QDateTime;
class QSqlDatabase;
class QString;

// The least work that makes what each export makes: the notes read once
// with one bare query and put in order once, the output built with plain
// string building and written straight to the file (no temporary file, no
// checks).
namespace Floor {
// Builds the same week document and renders it through the same text
// engine and PDF writer: the PDF's bytes come from Qt's PDF engine, which
// no string building can stand in for.
void weekPdf(QSqlDatabase &db, const QString &out, const QDate &today);
// The same iCalendar text as KCalendarCore writes on a computer on UTC.
void calendar(QSqlDatabase &db, const QString &out, const QDateTime &now);
void table(QSqlDatabase &db, const QString &out);
// The diary file's bytes read once and written once.
void copy(const QString &diary, const QString &out);
} // namespace Floor

#endif
