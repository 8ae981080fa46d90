/*
 * Builds a benchmark diary from scratch: deletes any file at the path, creates three tables on a
 * fresh SQLite connection, then fills subjects, a six-day timetable and the requested number of
 * notes inside one transaction. A fixed seed makes the random choices repeat from run to run,
 * though note dates move with today. A failing table, BEGIN or COMMIT statement ends the process
 * with status 1.
 */
#include "diarygenerator.h"

#include "storage/notetimestamp.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the statement with the SQL error and exits with status 1, so a benchmark never runs on a
// half-made diary.
void run(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement)) {
        std::fprintf(stderr, "bench: %s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
        std::exit(1);
    }
}

void createTables(QSqlQuery &query)
{
    run(query,
        QStringLiteral("CREATE TABLE timetable (id INTEGER PRIMARY KEY, weekday TEXT, less_1 INTEGER, "
                       "less_2 INTEGER, less_3 INTEGER, less_4 INTEGER, less_5 INTEGER, "
                       "less_6 INTEGER, less_7 INTEGER, less_8 INTEGER)"));
    run(query, QStringLiteral("CREATE TABLE lessons (id INTEGER PRIMARY KEY, name TEXT)"));
    run(query, QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, date TEXT, day INTEGER, note TEXT)"));
}

} // namespace

void generateDiary(const QString &path, int subjects, int notes)
{
    QFile::remove(path);
    const QString name = QStringLiteral("generator");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            std::fprintf(stderr, "bench: cannot create %s\n", qPrintable(path));
            std::exit(1);
        }
        QSqlQuery query(db);
        createTables(query);
        // All inserts go into one transaction, committed at the end.
        run(query, QStringLiteral("BEGIN"));

        // Fixed seed: the same subjects, timetable and note dates relative to today on every run.
        QRandomGenerator random(20261215);
        query.prepare(QStringLiteral("INSERT INTO lessons (name) VALUES (?)"));
        // Subject ids run from 1 to subjects, each with a numbered name.
        for (int i = 1; i <= subjects; ++i) {
            query.addBindValue(QStringLiteral("Предмет %1").arg(i));
            query.exec();
        }
        query.prepare(QStringLiteral("INSERT INTO timetable (id, less_1, less_2, less_3, less_4, less_5, "
                                     "less_6, less_7, less_8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Days 1 to 6, eight slots each; bounded(subjects) gives 0 to subjects−1, so with 200
        // subjects the ids are 1 to 200.
        for (int day = 1; day <= 6; ++day) {
            query.addBindValue(day);
            for (int slot = 0; slot < 8; ++slot)
                query.addBindValue(random.bounded(subjects) + 1);
            query.exec();
        }
        // Note dates start a year back and add 0 to 729 days, so they run from a year ago to 364
        // days ahead.
        const QDate first = QDate::currentDate().addDays(-365);
        query.prepare(QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"));
        for (int i = 0; i < notes; ++i) {
            // Hours are 0 to 23 and minutes 0 to 59.
            const QDateTime when(first.addDays(random.bounded(730)), QTime(random.bounded(24), random.bounded(60)));
            query.addBindValue(NoteTimestamp::write(when));
            // The day column holds the weekday index of the note's date.
            query.addBindValue(weekdayIndex(when.date()));
            // Each note's text carries its index and two random exercise numbers from 0 to 499.
            query.addBindValue(QStringLiteral("Домашнее задание %1: упражнения %2–%3")
                                   .arg(i)
                                   .arg(random.bounded(500))
                                   .arg(random.bounded(500)));
            query.exec();
        }
        run(query, QStringLiteral("COMMIT"));
    }
    QSqlDatabase::removeDatabase(name);
}
