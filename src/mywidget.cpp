/*
 * Builds the main window and gives each operation its way to the diary. The constructor opens the
 * connection before making the query cursor on it, and fills the three views only after buttons,
 * keys and menus are wired. store() hands out a DiaryStore over the shared cursor and connection,
 * with the history's change log once history is set. Operations and refreshes run through
 * runOperation and runRefresh, which turn any std::exception into a message box. Teardown releases
 * the cursor before the connection.
 */
#include "mywidget.h"

#include "history/diaryhistory.h"
#include "keyboard/keyboard.h"
#include "messages/messages.h"
#include "shell/windowicon.h"
#include "storage/diaryconnection.h"
#include "storage/diaryschema.h"
#include "storage/diarystore.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QSqlError>

MyWidget::MyWidget()
    : QMainWindow(nullptr)
{
    setupUi(this);
    WindowIcon::apply(this);
    // Set before the first refresh, so that the very first fill already measures only sampled
    // rows.
    limitDateColumnSampling();
    // Throws DatabaseOpenError when the diary cannot be opened, so the window is never built
    // without a connection.
    openConnection();
    cursor = QSqlQuery(connection->database());
    connectButtons();
    Keyboard::install(*this);
    installMenus();
    table_rasp();
    table_note();
    table_note_date();
    // Only a warning: the window still opens and shows the diary.
    if (connection->isReadOnly())
        Messages::diaryReadOnly(this);
}

MyWidget::~MyWidget()
{
    // The query goes first, so that nothing still uses the connection when it is destroyed.
    cursor = QSqlQuery();
    connection.reset();
}

void MyWidget::openConnection()
{
    // One connection per window, so that a second window (in tests) never
    // takes over the first one's.
    connection = std::make_unique<DiaryConnection>(
        QStringLiteral("plonavir-%1").arg(reinterpret_cast<quintptr>(this)), diaryFileName());
    if (connection->isOpen())
        return;

    // A failed open is explained from the file system where it can be: the driver's text by
    // default, replaced when the path is a folder or its folder cannot be written.
    const QString path = QDir::current().absoluteFilePath(diaryFileName());
    QString reason = connection->lastError().driverText();
    if (QFileInfo(path).isDir())
        reason = QStringLiteral("it is a directory");
    else if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable())
        reason = QStringLiteral("its folder is missing or cannot be written");
    // Dropped before throwing, so no half-opened connection stays with the window.
    connection.reset();
    throw DatabaseOpenError(QStringLiteral("cannot open the diary %1: %2").arg(path, reason).toStdString());
}

// The date columns size to their contents. Every date cell has the same
// fixed-width form, so a sample of rows measures the column as well as all
// of them would, and a rebuild no longer lays out thousands of texts.
void MyWidget::limitDateColumnSampling()
{
    constexpr int SampledRows = 100;
    maintable->horizontalHeader()->setResizeContentsPrecision(SampledRows);
    for (QTableWidget *table : dayNoteTables())
        table->horizontalHeader()->setResizeContentsPrecision(SampledRows);
}

void MyWidget::connectButtons()
{
    connect(add_but, &QPushButton::clicked, this, &MyWidget::add);
    connect(upd_but, &QPushButton::clicked, this, &MyWidget::upd);
    connect(clear_but, &QPushButton::clicked, this, &MyWidget::clear);
    connect(del_but, &QPushButton::clicked, this, &MyWidget::delete_);
    connect(check_but1, &QPushButton::clicked, this, &MyWidget::check);
    connect(check_but2, &QPushButton::clicked, this, &MyWidget::check);
    connect(check_but3, &QPushButton::clicked, this, &MyWidget::check);
    connect(showing, &QPushButton::clicked, this, &MyWidget::show_note);
    connect(complete, &QPushButton::clicked, this, &MyWidget::check_note);
    connect(added, &QPushButton::clicked, this, &MyWidget::add_note);
    connect(demonstr, &QPushButton::clicked, this, &MyWidget::update_note);
    connect(updat, &QPushButton::clicked, this, &MyWidget::update_note);
}

DiaryStore MyWidget::store()
{
    return DiaryStore(cursor, *connection, history ? history->changeLog() : nullptr);
}

void MyWidget::runOperation(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &) {
        // StorageError above all; nothing may escape into the event loop.
        Messages::operationFailed(this, std::current_exception());
    }
}

void MyWidget::runOperation(const QString &stepText, const std::function<void()> &work)
{
    // Dereferences history, so history must be set; the recording spans the whole work, a failed
    // one included.
    const DiaryHistory::Recording recording(*history, stepText);
    runOperation(work);
}

bool MyWidget::runRefresh(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &) {
        Messages::tableNotFound(this);
        return false;
    }
}

QString MyWidget::senderLabel() const
{
    // Empty when the slot was called other than by a button's click.
    const auto *button = qobject_cast<const QAbstractButton *>(sender());
    return button ? button->text() : QString();
}

void MyWidget::closeEvent(QCloseEvent *event)
{
    cursor.finish();
    connection->close();
    QMainWindow::closeEvent(event);
}
