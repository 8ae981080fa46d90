#ifndef PLONAVIR_BENCH_BENCHDIARIES_H
#define PLONAVIR_BENCH_BENCHDIARIES_H

#include <QString>

class QSqlDatabase;

// The generated diaries the window and export benches share: one per number
// of notes, made on first use in a temporary folder of its own.
namespace BenchDiaries {
constexpr int Subjects = 200;
// The diary's table.db, made when missing; its folder becomes the current one.
QString path(int notes);
// A file beside that diary (what an export writes), or empty where none was made.
QString fileBeside(int notes, const QString &name);
bool exists(int notes);
// A private copy, for benchmarks that change the diary; the copy's folder
// becomes the current one and is returned.
QString copyOf(int notes, const QString &tag);
// A plain connection of the floor's own, replacing the last one.
QSqlDatabase openBare(const QString &path);
// The event processing that follows a change: layout and paint.
void settle();
void removeAll();
} // namespace BenchDiaries

#endif
