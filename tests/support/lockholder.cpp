// Holds a lock on a diary file for a while, as another program would:
// lockholder <file> <milliseconds> [shared|immediate]. The lock is
// exclusive; with "shared" a reader's lock, which lets writers start but not
// commit; with "immediate" the write lock every writer takes first (BEGIN
// IMMEDIATE), which lets others read but not start a write. Prints "locked"
// once it holds the lock and "released" after the commit.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: lockholder <file> <milliseconds> [shared|immediate]\n");
        return 2;
    }
    const int holdMs = QString::fromLocal8Bit(argv[2]).toInt();
    const QByteArray mode = argc == 4 ? QByteArray(argv[3]) : QByteArray("exclusive");
    const bool shared = mode == "shared";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        QSqlQuery query(db);
        const bool locked = db.open()
            && (shared ? query.exec(QStringLiteral("BEGIN")) && query.exec(QStringLiteral("SELECT count(*) FROM notes"))
                        && query.next()
                       : query.exec(mode == "immediate" ? QStringLiteral("BEGIN IMMEDIATE")
                                                        : QStringLiteral("BEGIN EXCLUSIVE")));
        query.finish(); // a read transaction keeps its lock until the commit
        if (!locked) {
            std::fprintf(stderr, "lockholder: %s\n", qPrintable(query.lastError().text()));
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        QThread::msleep(holdMs);
        if (!query.exec(QStringLiteral("COMMIT"))) {
            std::fprintf(stderr, "lockholder: %s\n", qPrintable(query.lastError().text()));
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
