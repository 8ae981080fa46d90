#include "exportkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace ExportKit {

std::optional<QVector<QStringList>> readCsv(const QString &text, QChar separator, QString *error)
{
    QVector<QStringList> records;
    QStringList record;
    QString field;
    int i = 0;
    const int n = text.size();
    auto failAt = [&](const QString &why) {
        *error = QStringLiteral("%1 at character %2").arg(why).arg(i);
        return std::nullopt;
    };
    while (i < n) {
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return failAt(QStringLiteral("unterminated quoted field"));
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            while (i < n && text.at(i) != separator && text.at(i) != QLatin1Char('\r')
                && text.at(i) != QLatin1Char('\n')) {
                if (text.at(i) == QLatin1Char('"'))
                    return failAt(QStringLiteral("quote inside an unquoted field"));
                field += text.at(i++);
            }
        }
        if (i < n && text.at(i) == separator) {
            record.append(field);
            field.clear();
            ++i;
            continue;
        }
        if (i + 1 < n && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n')) {
            record.append(field);
            field.clear();
            records.append(record);
            record.clear();
            i += 2;
            continue;
        }
        if (i >= n)
            return failAt(QStringLiteral("last record without CRLF"));
        return failAt(QStringLiteral("line end other than CRLF, or text after a closing quote"));
    }
    if (!record.isEmpty() || !field.isEmpty())
        return failAt(QStringLiteral("last record without CRLF"));
    return records;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString pdfText(const QString &path)
{
    QProcess process;
    process.start(
        QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-") });
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

Connection::Connection(const QString &path)
{
    static int counter = 0;
    name = QStringLiteral("exportkit-%1").arg(++counter);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    cursor = QSqlQuery(db);
}

Connection::~Connection()
{
    cursor = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace ExportKit
