#ifndef PLONAVIR_DIARYCONNECTION_H
#define PLONAVIR_DIARYCONNECTION_H

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <memory>

// A connection to a diary file, set up the same way wherever the program
// opens one: a busy time-out for locks that other programs hold, a limit on
// the time each statement may run, and the identity of the file opened, so
// that writers can tell when another program deleted or replaced it. Views
// are refused, so is file-held code that calls a function whose one call
// could outrun the limit, and no value may exceed 4 MiB.
class DiaryConnection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // A lock held by another program is waited for this long.
    static constexpr int BusyTimeoutMs = 5000;
    // A statement that has used this much processor time is interrupted and
    // fails like a refused one. Lock waits and disk waits do not count. The
    // longest statement on a diary of 50 000 notes needs well under a tenth
    // of this (docs/reliability.md).
    static constexpr int StatementTimeLimitMs = 5000;

    // Registers a Qt connection of that name and opens the file at the path;
    // isOpen() and lastError() tell how it went.
    DiaryConnection(const QString &connectionName, const QString &path, Access access = Access::ReadWrite);
    // Closes the file and removes the Qt connection: no query of it may be left.
    ~DiaryConnection();

    bool isOpen() const;
    QSqlError lastError() const;
    QSqlDatabase database() const;
    void close();

    // True when the open diary cannot take a write: a trial write, rolled back,
    // was refused by the file, its journal or log, or its folder.
    bool isReadOnly() const;

    // False once the file at the opened path is gone or is another file
    // (other device or inode) than the one opened.
    bool isStillTheOpenedFile() const;

    // False when the file's content was changed since this connection's last
    // group by something other than an SQLite commit: another program
    // copied a file over it in place. Times, mode, links and attributes are
    // no change, nor are the same bytes written again. Asked inside a
    // writing group, which holds the write lock, so that no commit of
    // another connection can come between.
    bool isUnchangedOutsideSqlite() const;
    // Notes the file as this connection's group leaves it; the next writing
    // group compares against it.
    void rememberFileState() const;
    // True once a group has noted the file.
    bool knowsFileState() const;

    // The most processor time one statement has taken so far, from its start
    // to its end (nanoseconds); for measuring how far the limit is from need.
    qint64 longestStatementNs() const;

private:
    Q_DISABLE_COPY(DiaryConnection)
    struct Watch;

    void watchStatements();

    QString name;
    QSqlDatabase connection;
    std::unique_ptr<Watch> watch;
};

#endif
