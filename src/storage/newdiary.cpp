/*
 * Creates a diary file and fills it in one write group: the schema statements, then the subjects,
 * the week's slots and the notes, so a failure anywhere leaves none of them committed. The writer
 * has no connection, so the group skips the file checks meant for a diary that is already open.
 */
#include "newdiary.h"

#include "diaryconnection.h"
#include "statementrunner.h"

#include <QSqlQuery>

namespace {

class NewDiaryWriter : private StatementRunner {
public:
    explicit NewDiaryWriter(QSqlQuery &cursor)
        : StatementRunner(cursor, nullptr)
    {
    }

    void write(const QStringList &schemaStatements, const FirstRows &rows)
    {
        Transaction transaction(*this, Transaction::Write);
        for (const QString &statement : schemaStatements)
            exec(statement);
        for (const QString &name : rows.subjects)
            exec(QStringLiteral("INSERT INTO lessons (name) VALUES (?)"), { name });
        // The timetable rows must already exist from the schema statements, because an UPDATE that
        // matches no row writes nothing and raises no error. For week[0][2] = 4, row id 1 gets
        // less_3 = 4.
        for (int day = 0; day < rows.week.size(); ++day) {
            for (int slot = 0; slot < rows.week.at(day).size(); ++slot) {
                const int subject = rows.week.at(day).at(slot);
                if (subject == 0)
                    continue;
                // A column name cannot be bound; the slot number is the program's own.
                exec(QStringLiteral("UPDATE timetable SET less_%1 = ? WHERE id = ?").arg(slot + 1),
                    { subject, day + 1 });
            }
        }
        for (const FirstRows::Note &note : rows.notes)
            exec(QStringLiteral("INSERT INTO notes (date, day, note) VALUES (?, ?, ?)"),
                { note.timestamp, note.day, note.text });
        transaction.commit();
    }
};

} // namespace

void writeNewDiary(const QString &path, const QStringList &schemaStatements, const FirstRows &rows)
{
    DiaryConnection connection(QStringLiteral("plonavir-new-diary"), path);
    if (!connection.isOpen())
        throw DiaryNotCreated(connection.lastError().text().toStdString());
    QSqlQuery cursor(connection.database());
    NewDiaryWriter(cursor).write(schemaStatements, rows);
}
