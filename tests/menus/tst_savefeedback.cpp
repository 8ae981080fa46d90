/*
 * Drives the diary window's export actions through Qt's save dialog and checks what follows: a
 * notice in the menu bar's corner naming the saved file instead of a message box, an error box
 * only when saving fails, the next dialog opening in the folder of the last export, and the
 * dialog's own texts in Russian. answerSaveDialog must be called before an action is triggered; it
 * records the dialog's folder and visible texts into a DialogVisit, then types a name or cancels.
 * Each test starts from init()'s fresh diary with one note and a shown window, and cleanup() tears
 * them down.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "menus/exportnotice.h"
#include "shell/startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// What the save dialog showed, and the file typed into it (none: cancel).
struct DialogVisit {
    // Absolute path of the folder the dialog showed on arrival, compared with where the dialog was
    // expected to open.
    QString folder;
    QStringList texts; // every label and button, as shown
};

// Answers the next save dialog by typing name into its name field.
void answerSaveDialog(DialogVisit *visit, const QString &name)
{
    // The tests check the result right after trigger() returns, so the dialog runs inside that
    // call and only a timer already queued can answer it; the DialogVisit must outlive the
    // trigger() call, as the tests' locals do.
    QTimer::singleShot(50, qApp, [visit, name] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            // Other top-level widgets, the main window among them, and hidden dialogs are passed
            // over.
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            visit->folder = dialog->directory().absolutePath();
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                // Blank labels and buttons without text are left out, so only words a pupil could
                // read reach the checks in saveDialog_speaksRussian.
                if (label->isVisible() && !label->text().isEmpty())
                    visit->texts.append(label->text());
            }
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->isVisible() && !button->text().isEmpty())
                    visit->texts.append(button->text());
            }
            // Once the folder has loaded, so that it keeps the typed name.
            QTimer::singleShot(300, dialog, [dialog, name] {
                // An empty name means cancel: reject() closes the dialog with no file chosen.
                if (name.isEmpty()) {
                    dialog->reject();
                    return;
                }
                // The name field is reached by its object name in Qt's widget-based dialog; the
                // tests pass a full path, so the typed text picks the folder as well as the file.
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
                // accept() is public on QDialog; being virtual, the call still reaches the file
                // dialog's own override.
                static_cast<QDialog *>(dialog)->accept();
            });
            return;
        }
        // No visible dialog yet: the same search is queued again every 50 ms until one appears.
        answerSaveDialog(visit, name); // not shown yet
    });
}

} // namespace

// After an export: a notice that names the file, no box; the next save
// dialog in the same folder; Qt's own texts in Russian.
class SaveFeedbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveDialog_speaksRussian();
    void export_confirmedInTheMenuBarCorner_data();
    void export_confirmedInTheMenuBarCorner();
    void failure_keepsItsErrorBox();
    void nextDialog_opensInTheLastExportFolder();

private:
    // Result of Startup::speakRussian; when false, saveDialog_speaksRussian skips its checks of
    // Qt's texts.
    bool russian = false;
    // Lives for the whole run, so a folder remembered by one test is still stored when a later
    // test opens a dialog.
    QTemporaryDir config;
    // One folder shared by every export row.
    QTemporaryDir output;
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
    std::unique_ptr<MyWidget> window;
};

void SaveFeedbackTest::initTestCase()
{
    // The remembered folder goes to a settings file of this test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    russian = Startup::speakRussian(*qApp);
}

void SaveFeedbackTest::init()
{
    // A new catcher per test, made before the window, so its lines and messages hold only what
    // this test caused.
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    // One note, so each export has something to write; export_confirmedInTheMenuBarCorner requires
    // a non-empty file.
    diary->addNote(QStringLiteral("08:00 11.03.2024"), 0, QStringLiteral("заметка"));
    window = diary->openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void SaveFeedbackTest::cleanup()
{
    // Destroyed in reverse order of creation: the window before the diary it came from, the
    // catcher last.
    window.reset();
    diary.reset();
    catcher.reset();
}

// Declared first, so QtTest runs it before any export has stored a folder in the shared settings
// file; the documents-folder check below depends on that order.
void SaveFeedbackTest::saveDialog_speaksRussian()
{
    DialogVisit visit;
    answerSaveDialog(&visit, QString());
    window->findChild<QAction *>(QStringLiteral("actionExportTable"))->trigger();

    // Nothing exported yet: the documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the dialog is expected in the home folder instead.
    QCOMPARE(visit.folder, QFileInfo(documents).isDir() ? QDir(documents).absolutePath() : QDir::homePath());
    if (!russian)
        QSKIP("Qt's Russian translation (qttranslations5-l10n) is not installed here");
    // At least one text must have been gathered; each expected string is then looked for in all
    // texts joined with '|' and with ampersands removed, so a button shown as "&Отмена" still
    // matches "Отмена".
    QVERIFY(!visit.texts.isEmpty());
    // Qt's own labels and buttons, as Qt's Russian translation has them.
    for (const char *text : { "Перейти к:", "Имя файла:", "Типы файлов:", "Сохранить", "Отмена" })
        QVERIFY2(visit.texts.join(QLatin1Char('|')).remove(QLatin1Char('&')).contains(QString::fromUtf8(text)),
            qPrintable(visit.texts.join(QStringLiteral(" | "))));
    // Any Latin letter left in a shown text marks a string that came out untranslated.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString &text : visit.texts)
        QVERIFY2(!latin.match(text).hasMatch(), qPrintable(text));
}

void SaveFeedbackTest::export_confirmedInTheMenuBarCorner_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("untilGone"); // once is enough: it takes seconds

    QTest::newRow("week as PDF") << "actionWeekPdf"
                                 << "неделя.pdf" << false;
    QTest::newRow("calendar") << "actionExportCalendar"
                              << "заметки.ics" << false;
    QTest::newRow("table") << "actionExportTable"
                           << "заметки.csv" << false;
    QTest::newRow("copy") << "actionSaveCopy"
                          << "копия.db" << true;
}

void SaveFeedbackTest::export_confirmedInTheMenuBarCorner()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(bool, untilGone);

    auto *notice = window->findChild<ExportNotice *>(QStringLiteral("exportNotice"));
    QVERIFY(notice);
    // The notice must live in the menu bar's top-right corner widget, named menuCorner, and stay
    // hidden until an export.
    QCOMPARE(notice->parentWidget(), window->menuBar()->cornerWidget(Qt::TopRightCorner));
    QCOMPARE(notice->parentWidget()->objectName(), QStringLiteral("menuCorner"));
    QVERIFY(!notice->isVisible());
    // Taken before the export, to show after it that the notice made neither the bar nor the
    // window larger.
    const int barHeight = window->menuBar()->height();
    const QSize windowSize = window->size();

    const QString path = QDir(output.path()).filePath(file);
    DialogVisit visit;
    answerSaveDialog(&visit, path);
    window->findChild<QAction *>(action)->trigger();

    // trigger() has returned by now, so the dialog was answered and the file written.
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(catcher->lines(), QStringList());
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith(QStringLiteral("Сохранено: ")), qPrintable(notice->text()));
    // Only the start and the end of the text are fixed, since the notice may shorten the path; the
    // tooltip must hold it whole, in native separators.
    QVERIFY2(notice->text().endsWith(QDir::separator() + file), qPrintable(notice->text()));
    QCOMPARE(notice->toolTip(), QDir::toNativeSeparators(path));
    // The corner adds no height.
    QApplication::processEvents();
    QCOMPARE(window->menuBar()->height(), barHeight);
    QCOMPARE(window->size(), windowSize);

    // It goes by itself.
    if (untilGone)
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), ExportNotice::ShownMs + ExportNotice::FadeMs + 3000);
}

void SaveFeedbackTest::failure_keepsItsErrorBox()
{
    // A folder that doesn't exist under output makes the save fail.
    const QString path = QDir(output.path()).filePath(QStringLiteral("нет такой папки/заметки.csv"));
    DialogVisit visit;
    answerSaveDialog(&visit, path);
    window->findChild<QAction *>(QStringLiteral("actionExportTable"))->trigger();

    // Exactly one message box, titled as an error, and the notice left hidden.
    QCOMPARE(catcher->messages.size(), 1);
    QCOMPARE(catcher->messages.first().title, QStringLiteral("Ошибка!"));
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("exportNotice"))->isVisible());
}

void SaveFeedbackTest::nextDialog_opensInTheLastExportFolder()
{
    // Exports to two folders in turn; the second, as the last used, is the one expected later.
    QTemporaryDir first;
    QTemporaryDir second;
    for (const QString &folder : { first.path(), second.path() }) {
        DialogVisit visit;
        answerSaveDialog(&visit, QDir(folder).filePath(QStringLiteral("заметки.ics")));
        window->findChild<QAction *>(QStringLiteral("actionExportCalendar"))->trigger();
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("заметки.ics"))));
    }
    // Another window, another export: the folder of the last one.
    window.reset();
    window = diary->openWindow();
    DialogVisit visit;
    answerSaveDialog(&visit, QString());
    window->findChild<QAction *>(QStringLiteral("actionWeekPdf"))->trigger();
    QCOMPARE(visit.folder, QDir(second.path()).absolutePath());
}

PLONAVIR_GUI_TEST_MAIN(SaveFeedbackTest)
#include "tst_savefeedback.moc"
