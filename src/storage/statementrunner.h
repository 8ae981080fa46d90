#ifndef PLONAVIR_STATEMENTRUNNER_H
#define PLONAVIR_STATEMENTRUNNER_H

#include <QString>
#include <QVariant>

class DiaryConnection;
class QSqlQuery;

// Runs the statements of one part of storage on a cursor of the diary
// connection, and groups them into transactions. A failed statement throws
// StorageError with the statement and SQLite's words; no statement stays
// active after a failure.
class StatementRunner {
public:
    // Without a connection, a writing group runs without the file checks.
    StatementRunner(QSqlQuery &cursor, const DiaryConnection *connection);

    // One group of statements: BEGIN on construction, COMMIT by commit(), and
    // ROLLBACK when it goes out of scope uncommitted (a statement threw).
    class Transaction {
    public:
        enum Kind { Read, Write };

        Transaction(StatementRunner &runner, Kind kind);
        ~Transaction();
        void commit();

    private:
        Q_DISABLE_COPY(Transaction)

        void rollBack();

        StatementRunner &runner;
        const Kind kind;
        bool committed = false;
    };

protected:
    // Runs a statement with its values bound; a read leaves its rows on the cursor.
    void exec(const QString &statement, const QVariantList &values = {});
    [[noreturn]] void fail(const QString &what);
    void requireAllRowsRead(const QString &what);

    QSqlQuery &cursor;
    const DiaryConnection *const connection;
};

#endif
