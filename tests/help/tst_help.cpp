/*
 * Checks the diary window's help menu, its guide dialog and its about message, each on a new diary
 * made by DiaryFixture while a MessageCatcher is alive. For the guide, readSource reads the
 * markdown file and readRendered reads the dialog's QTextDocument, each into GuideText lists of
 * headings, list items and paragraphs. The lists are compared one by one, so each source line must
 * become exactly one block of the same kind, in the same order. visibleGuides finds open guide
 * dialogs by object name among the top-level widgets.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "widgettexts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>

namespace {

struct GuideText {
    // A heading is stored as its level and its text: "## Tabs" in the source and a level-2 block
    // "Tabs" in the document both give "2 Tabs".
    QStringList headings; // "level text"
    QStringList items;
    QStringList paragraphs;
};

// Inline marks gone: what a reader of the rendered guide sees.
QString withoutMarks(QString line)
{
    // Only bold markers and backticks are stripped, so "**Ctrl+Z** or `F1`" becomes "Ctrl+Z or
    // F1"; any other markup stays and would make the source and rendered lists differ.
    return line.remove(QStringLiteral("**")).remove(QLatin1Char('`'));
}

// The guide's source, read line by line: each heading, list item and
// paragraph there is one line.
GuideText readSource()
{
    // An unreadable guide file aborts the whole run through qFatal rather than failing a single
    // test.
    QFile file(QStringLiteral(PLONAVIR_GUIDE_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", PLONAVIR_GUIDE_FILE);
    GuideText text;
    // A heading needs one or more '#' and then a space; the count of '#' is its level, and its
    // text keeps its marks because withoutMarks is not applied.
    const QRegularExpression heading(QStringLiteral("^(#+) (.*)$"));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = heading.match(line);
        // Headings are tried first, then lines starting with "- " (that prefix dropped); every
        // other non-blank line is a paragraph, and blank lines are skipped.
        if (match.hasMatch())
            text.headings.append(QStringLiteral("%1 %2").arg(match.capturedLength(1)).arg(match.captured(2)));
        else if (line.startsWith(QStringLiteral("- ")))
            text.items.append(withoutMarks(line.mid(2)));
        else if (!line.trimmed().isEmpty())
            text.paragraphs.append(withoutMarks(line));
    }
    return text;
}

// Classifies each block of the rendered document the same way: a positive heading level makes a
// heading, a block inside a text list makes an item, and any other non-blank block makes a
// paragraph. Block text carries no markup, so nothing is stripped here.
GuideText readRendered(const QTextDocument *document)
{
    GuideText text;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level > 0)
            text.headings.append(QStringLiteral("%1 %2").arg(level).arg(block.text()));
        else if (block.textList())
            text.items.append(block.text());
        else if (!block.text().trimmed().isEmpty())
            text.paragraphs.append(block.text());
    }
    return text;
}

// Only visible widgets count, so a guide that was closed or hidden is not returned; qobject_cast
// yields null for a widget of that name that is not a QDialog.
QList<QDialog *> visibleGuides()
{
    QList<QDialog *> guides;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("guideDialog") && widget->isVisible())
            guides.append(qobject_cast<QDialog *>(widget));
    }
    return guides;
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void helpMenu_holdsGuideAndAbout();
    void f1_opensTheGuideRenderedFromMarkdown();
    void about_namesVersionLicenceAndTheDiaryOpenedAtStart();
    void guide_namesTabsAsTheWindowShowsThem();

private:
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

void HelpTest::init()
{
    // Each test function gets a new catcher and a new diary; the catcher is made first so that it
    // exists while the diary is created.
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
}

void HelpTest::cleanup()
{
    diary.reset();
    catcher.reset();
}

void HelpTest::helpMenu_holdsGuideAndAbout()
{
    auto window = diary->openWindow();
    auto *menu = window->findChild<QMenu *>(QStringLiteral("menuHelp"));
    QVERIFY(menu);
    QStringList actions;
    for (const QAction *action : menu->actions())
        actions.append(action->objectName() + QLatin1Char('=') + withoutMnemonic(action->text()));
    QCOMPARE(actions, QStringList({ "actionGuide=Как пользоваться", "actionAbout=О программе" }));
    QCOMPARE(menu->actions().first()->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

void HelpTest::f1_opensTheGuideRenderedFromMarkdown()
{
    auto window = diary->openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window.get(), Qt::Key_F1);

    // The dialog may appear only after events are processed, so the count is polled for up to 5000
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(visibleGuides().size(), 1, 5000);
    QDialog *guide = visibleGuides().first();
    QCOMPARE(guide->windowTitle(), QStringLiteral("Как пользоваться"));
    QVERIFY(!guide->isModal());
    auto *browser = guide->findChild<QTextBrowser *>();
    QVERIFY(browser);
    const GuideText source = readSource();
    const GuideText shown = readRendered(browser->document());
    // At least three headings shows the source was really parsed, so the comparisons below cannot
    // pass on two empty lists.
    QVERIFY(source.headings.size() >= 3);
    QCOMPARE(shown.headings, source.headings);
    QCOMPARE(shown.items, source.items);
    QCOMPARE(shown.paragraphs, source.paragraphs);
    QVERIFY(!browser->toPlainText().contains(QStringLiteral("**")));

    // Asked for again, the open guide comes to the front; no second one.
    window->findChild<QAction *>(QStringLiteral("actionGuide"))->trigger();
    QCOMPARE(visibleGuides().size(), 1);
}

void HelpTest::about_namesVersionLicenceAndTheDiaryOpenedAtStart()
{
    auto window = diary->openWindow();
    // Taken as an absolute path before the working directory changes, so it names the file the
    // window opened.
    const QString diaryPath = QFileInfo(diary->databasePath()).absoluteFilePath();
    // Later changes of the working directory do not move the open diary.
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    catcher->clear();

    window->findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();

    QCOMPARE(catcher->messages.size(), 1);
    const CaughtMessage about = catcher->messages.first();
    QCOMPARE(about.title, QStringLiteral("О программе"));
    QVERIFY(QDir::isAbsolutePath(diaryPath));
    for (const QString &part : { QStringLiteral("Плонавир"), QStringLiteral(PLONAVIR_PROJECT_VERSION),
             QStringLiteral("GPL-3.0-or-later"), diaryPath })
        QVERIFY2(about.text.contains(part), qPrintable(part + QStringLiteral(" in ") + about.text));
    // Returns to the diary's folder before the temporary directory is removed at the end of its
    // scope.
    QVERIFY(QDir::setCurrent(diary->folder()));
}

// Each tab the guide sends the pupil to has that title in the window; the
// one tab title with a slip of the pen («Редактрировать») stays in the
// window only, the guide spells the word right.
void HelpTest::guide_namesTabsAsTheWindowShowsThem()
{
    auto window = diary->openWindow();
    QStringList titles;
    for (const QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            titles.append(withoutMnemonic(tabs->tabText(i)));
    }
    QFile file(QStringLiteral(PLONAVIR_GUIDE_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString guide = QString::fromUtf8(file.readAll());
    // Matches the stem «вкладк» followed by е, и or у, then a title in guillemets; the first
    // capture is the title, which must equal one of the tab texts with mnemonics removed.
    const QRegularExpression named(QStringLiteral("вкладк[еиу] «([^»]+)»"));
    int count = 0;
    for (auto match = named.globalMatch(guide); match.hasNext(); ++count) {
        const QString title = match.next().captured(1);
        QVERIFY2(titles.contains(title),
            qPrintable(title + QStringLiteral(" not among ") + titles.join(QStringLiteral(", "))));
    }
    // At least eight tab references, so a pattern that silently matches nothing cannot pass.
    QVERIFY(count >= 8);
    QVERIFY(titles.contains(QStringLiteral("Редактрировать")));
    QVERIFY2(!guide.contains(QStringLiteral("Редактрировать")), "the tab title's misspelling copied into the guide");
    QVERIFY(guide.contains(QStringLiteral("Редактировать")));
}

PLONAVIR_GUI_TEST_MAIN(HelpTest)
#include "tst_help.moc"
