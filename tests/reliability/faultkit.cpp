/*
 * Shared helpers for the reliability tests: the program's message texts and a check that flags any
 * other line, a filter for one offscreen warning, lookup and pressing of the window's twelve
 * buttons by object name, and FileProbe, which reads a diary file on its own named read-only
 * SQLite connection. pressEveryButton refills every input through fillInputs before each click and
 * finds each button through button. FileProbe's count and integrityCheck both build on rows, which
 * hands the probe's connection to queryRows; the connection lives exactly as long as the probe.
 */
#include "faultkit.h"

#include "fixture.h"
#include "mywidget.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace FaultKit {

// Compared as whole lines against what MessageCatcher collects, the title and the text joined by "
// / ".
const QString TableNotFound = QStringLiteral("Ошибка! / Таблица данных не найдена!");
const QString DatabaseFailed = QStringLiteral("Ошибка! / Не удалось выполнить действие с базой данных!");
const QString NoteGone = QStringLiteral("Ошибка! / Заметка не найдена!");
const QString FileReplaced
    = QStringLiteral("Ошибка! / Файл дневника удалён или заменён другой программой. Перезапустите программу.");

// Built once, on the first call, by a function-local static, so every caller shares one list; the
// four named constants are part of it and so never count as unknown.
const QStringList &knownMessages()
{
    static const QStringList messages {
        TableNotFound,
        DatabaseFailed,
        NoteGone,
        FileReplaced,
        QStringLiteral("Ошибка! / Введите предмет, который желаете добавить!"),
        QStringLiteral("Ошибка! / В этом дне уже расписание всё занято!"),
        QStringLiteral("Ошибка! / После последнего урока этого дня нет места! Выберите номер урока."),
        QStringLiteral("Ошибка! / Вы не ввели новое название!"),
        QStringLiteral("Ошибка! / Выберите предмет, который желаете удалить!"),
        QStringLiteral("Ошибка! / Неудалось вывести указанное время!"),
        QStringLiteral("Нет Заметок! / На данные даты заметки отсутствуют!"),
        QStringLiteral("Нет заметки! / Чтобы выполнить заметку, необходимо её хотя бы иметь!"),
        QStringLiteral("Нет заметки! / Чтобы изменить заметку, необходимо её хотя бы иметь!"),
        QStringLiteral("Отсутствует информация! / Для добавления заметки вы должны заполнить текстовое поле!"),
    };
    return messages;
}

// Matching is exact and on whole lines; order and duplicates of the input are kept, so an empty
// result means every line was a known message.
QStringList unknownMessages(const QStringList &lines)
{
    QStringList unknown;
    for (const QString &line : lines) {
        if (!knownMessages().contains(line))
            unknown.append(line);
    }
    return unknown;
}

namespace {
// The previous handler is kept at namespace scope because the lambda below must capture nothing to
// convert to a QtMessageHandler.
QtMessageHandler testLogHandler = nullptr;
}

void quietOffscreenNoise()
{
    // Only warnings whose text contains propagateSizeHints are dropped; every other message goes
    // on to the handler that was installed before.
    testLogHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtWarningMsg && text.contains(QLatin1String("propagateSizeHints")))
            return;
        testLogHandler(type, context, text);
    });
}

const QStringList &buttonNames()
{
    // pressEveryButton clicks them in this order.
    static const QStringList names { "add_but", "upd_but", "clear_but", "del_but", "check_but1", "check_but2",
        "check_but3", "showing", "complete", "added", "demonstr", "updat" };
    return names;
}

QPushButton *button(MyWidget &window, const QString &name)
{
    // qFatal ends the whole test run when a name is not found, so a renamed button stops every
    // test instead of being skipped.
    auto *found = window.findChild<QPushButton *>(name);
    if (!found)
        qFatal("no button %s", qPrintable(name));
    return found;
}

void fillInputs(MyWidget &window, const QString &text)
{
    window.add_line->setText(text);
    window.upd_line->setText(text + QStringLiteral(" 2"));
    window.write->setPlainText(text);
    window.write_2->setPlainText(text + QStringLiteral(" 2"));
    window.date_1->setDateTime(QDateTime(QDate::currentDate(), QTime(8, 5)));
    // date_2 always lies one day and five minutes after date_1.
    window.date_2->setDateTime(QDateTime(QDate::currentDate().addDays(1), QTime(9, 10)));
    window.choosedate->setCurrentIndex(1);
}

void pressEveryButton(MyWidget &window)
{
    for (const QString &name : buttonNames()) {
        // Inputs are filled again before each click, so whatever an earlier press did to them is
        // overwritten and each button sees text naming itself, for example "нажато add_but".
        fillInputs(window, QStringLiteral("нажато ") + name);
        button(window, name)->click();
    }
}

FileProbe::FileProbe(const QString &path)
{
    // The counter makes each connection name unique (probe-1, probe-2, ...), so several probes can
    // be open at the same time.
    static int counter = 0;
    name = QStringLiteral("probe-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Read-only: a probe must never create or change the file it checks.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    // The result of open is not kept; per the header, an unreadable file shows up later as no
    // value from rows.
    db.open();
}

FileProbe::~FileProbe()
{
    // The handle returned by database() is a temporary that ends with this statement, so no copy
    // of it is alive when removeDatabase runs.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

std::optional<QVector<QVariantList>> FileProbe::rows(const QString &statement, const QVariantList &values)
{
    return queryRows(QSqlDatabase::database(name, false), statement, values);
}

std::optional<qint64> FileProbe::count(const QString &table)
{
    // The table name is pasted into the statement; a missing table or an empty result gives
    // nullopt.
    const auto result = rows(QStringLiteral("SELECT count(*) FROM ") + table);
    if (!result || result->isEmpty())
        return std::nullopt;
    return result->first().value(0).toLongLong();
}

QString FileProbe::integrityCheck()
{
    const auto result = rows(QStringLiteral("PRAGMA integrity_check"));
    // A failed or empty result gives "<unreadable>", which never equals "ok"; a report of several
    // rows is joined with newlines.
    if (!result || result->isEmpty())
        return QStringLiteral("<unreadable>");
    QStringList lines;
    for (const QVariantList &row : *result)
        lines.append(row.value(0).toString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace FaultKit
