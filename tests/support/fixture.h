#ifndef PLONAVIR_TEST_FIXTURE_H
#define PLONAVIR_TEST_FIXTURE_H

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

class MyWidget;

// Every row a statement returns, with its values bound; none when the
// statement fails (its error text goes to *error when asked for).
std::optional<QVector<QVariantList>> queryRows(
    const QSqlDatabase &db, const QString &statement, const QVariantList &values = {}, QString *error = nullptr);

// A diary folder in a temporary directory that is the working directory
// while the fixture lives, with its own connection to table.db for setting
// up rows and checking what the window wrote.
class DiaryFixture {
public:
    DiaryFixture();
    ~DiaryFixture();

    QString folder() const { return dir.path(); }
    QString databasePath() const;

    // Creates table.db with the program's schema (three tables, six days).
    void createDiary();
    // Runs one statement with bound values; fails the test on error.
    bool exec(const QString &statement, const QVariantList &values = {});
    QVector<QVariantList> rows(const QString &statement, const QVariantList &values = {});
    QVariant scalar(const QString &statement, const QVariantList &values = {});

    qint64 addSubject(const QString &name);
    void setSlot(int dayId, int slot, const QVariant &value);
    qint64 addNote(const QString &date, int day, const QString &text);

    QString integrityCheck();

    // Builds the window in the diary folder (the working directory). A
    // message box it shows while starting goes to the test's MessageCatcher,
    // or fails the test where none is watching. Defined apart from the rest
    // (fixturewindow.cpp): only suites that link the window may call it.
    std::unique_ptr<MyWidget> openWindow();

private:
    QSqlDatabase database();
    QTemporaryDir dir;
    QString previousDir;
    QString connectionName;
};

#endif
