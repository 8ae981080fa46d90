#include "fixture.h"
#include "mywidget.h"
#include "menus/diarymenu.h"
#include "messagecatcher.h"
#include "shell/startup.h"
#include "sync/syncengine.h"
#include "xserver.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

const bool toolkitPrepared = (Startup::prepareToolkit(), true);

// Set in the copy of this test that runs on a server of its own.
const char *const InsideVariable = "PLONAVIR_MENUCORNER_INSIDE";

bool inside()
{
    return qEnvironmentVariableIsSet(InsideVariable);
}

// Where the last menu title ends, in the bar.
int menusEnd(QMenuBar *bar)
{
    int end = 0;
    for (QAction *action : bar->actions()) {
        if (action->isVisible())
            end = qMax(end, bar->actionGeometry(action).right() + 1);
    }
    return end;
}

// What is wrong with how label shows in the bar, or nothing: it must lie
// inside the bar right of the menus, be painted there (not covered, not
// clipped by its parent), and its text must fit its width; a text that
// had to be shortened is marked with «…» and whole in the tooltip.
QString paintProblem(QMenuBar *bar, QLabel *label, const QString &whole, const QString &tipHolds)
{
    if (!label->isVisible())
        return label->objectName() + QStringLiteral(" hidden");
    const QRect shown = label->visibleRegion().boundingRect();
    const QRect inBar(label->mapTo(bar, shown.topLeft()), shown.size());
    const QRect painted = label->contentsRect();
    const QString where = QStringLiteral("%1: %2,%3 %4x%5 of %6x%7 in the bar %8 px wide (menus end at %9), «%10»")
                              .arg(label->objectName())
                              .arg(inBar.x())
                              .arg(inBar.y())
                              .arg(inBar.width())
                              .arg(inBar.height())
                              .arg(label->width())
                              .arg(label->height())
                              .arg(bar->width())
                              .arg(menusEnd(bar))
                              .arg(label->text());
    if (shown.isEmpty() || shown.size() != label->size())
        return QStringLiteral("not wholly painted: ") + where;
    if (!bar->rect().contains(inBar) || inBar.left() < menusEnd(bar))
        return QStringLiteral("outside its place: ") + where;
    if (label->fontMetrics().horizontalAdvance(label->text()) > painted.width()
        || label->fontMetrics().height() > painted.height())
        return QStringLiteral("text cut: ") + where;
    if (label->text() != whole) {
        if (!label->text().contains(QStringLiteral("…")))
            return QStringLiteral("shortened without «…»: ") + where;
        if (!label->toolTip().contains(tipHolds))
            return QStringLiteral("tooltip «%1» lacks «%2»: ").arg(label->toolTip(), tipHolds) + where;
    }
    return QString();
}

SyncReport goodSync()
{
    SyncReport report;
    report.time = QDateTime(QDate(2024, 3, 11), QTime(14, 5));
    report.success = true;
    return report;
}

} // namespace

// The menu bar's corner on the screens pupils have, under a real window
// manager: an export notice and the sync indicator show at once and whole
// (shortened in the middle only where the window is narrow), at every width
// the window can take.
class MenuCornerTest : public QObject {
    Q_OBJECT

private slots:
    void screens_data();
    void screens();

    // Run by screens() on the server it started.
    void inside_noticesShowAtOnceAndWholeAtEveryWidth();

private:
    void checkEveryWidth(MyWidget &window, const QString &notice, const QString &path);
};

void MenuCornerTest::screens_data()
{
    QTest::addColumn<QString>("size");
    QTest::newRow("1366 x 768") << "1366x768";
    QTest::newRow("1920 x 1080") << "1920x1080";
}

void MenuCornerTest::screens()
{
    QFETCH(QString, size);
    if (inside())
        QSKIP("runs the checks below on a server of its own");
    if (!XServer::available(true))
        QSKIP("Xvfb, openbox or xprop (x11-utils) is not installed here");
    XServer server;
    QVERIFY2(server.start(size, true), "Xvfb with openbox did not start");
    QProcessEnvironment variables;
    variables.insert(QLatin1String(InsideVariable), QStringLiteral("1"));
    const QString failure
        = server.runTestFunctions({ QStringLiteral("inside_noticesShowAtOnceAndWholeAtEveryWidth") }, variables);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void MenuCornerTest::inside_noticesShowAtOnceAndWholeAtEveryWidth()
{
    if (!inside())
        QSKIP("run by screens()");
    MessageCatcher catcher;
    DiaryFixture diary;
    diary.createDiary();
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowHandle()->frameMargins().isNull(), 5000);
    QTest::qWait(200);
    QMenuBar *bar = window->menuBar();
    auto *notice = bar->findChild<QLabel *>(QStringLiteral("exportNotice"));
    auto *indicator = bar->findChild<QLabel *>(QStringLiteral("syncIndicator"));
    QVERIFY(notice && indicator);

    // Five exports: each notice is painted whole the moment it is given.
    QTemporaryDir folder;
    QString path;
    auto *menu = window->findChild<DiaryMenu *>();
    QVERIFY(menu);
    for (const char *file :
        { "неделя.pdf", "заметки.ics", "заметки.csv", "копия.db", "копия дневника за март и апрель.db" }) {
        path = QDir::toNativeSeparators(QDir(folder.path()).filePath(QString::fromUtf8(file)));
        emit menu->saved(path);
        const QString whole = QStringLiteral("Сохранено: ") + path;
        QCOMPARE(notice->text(), whole);
        const QString problem = paintProblem(bar, notice, whole, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A sync beside it: both at once.
    auto *engine = window->findChild<SyncEngine *>();
    QVERIFY(engine);
    emit engine->finished(goodSync());
    const QString synced = QStringLiteral("Синхронизировано 14:05");
    QCOMPARE(indicator->text(), synced);
    for (QLabel *label : { notice, indicator }) {
        const QString problem = paintProblem(bar, label, label->text(), QString());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    checkEveryWidth(*window, QStringLiteral("Сохранено: ") + path, path);
    QCOMPARE(catcher.lines(), QStringList());
}

// From the narrowest window to the whole screen: both shown at once after
// each resize, neither cut.
void MenuCornerTest::checkEveryWidth(MyWidget &window, const QString &notice, const QString &path)
{
    QMenuBar *bar = window.menuBar();
    auto *menu = window.findChild<DiaryMenu *>();
    auto *noticeLabel = bar->findChild<QLabel *>(QStringLiteral("exportNotice"));
    auto *indicator = bar->findChild<QLabel *>(QStringLiteral("syncIndicator"));
    const QString synced = QStringLiteral("Синхронизировано 14:05");
    const int widest = window.screen()->availableGeometry().width() - window.windowHandle()->frameMargins().left()
        - window.windowHandle()->frameMargins().right();
    const int narrowest = qMax(window.minimumSizeHint().width(), window.minimumWidth());
    for (int width = narrowest; width <= widest; width += qMax(1, (widest - narrowest) / 9)) {
        window.resize(width, window.height());
        QTRY_COMPARE_WITH_TIMEOUT(bar->width(), window.width(), 3000);
        QCOMPARE(window.width(), width);
        const auto problems = [&] {
            return paintProblem(bar, noticeLabel, notice, path)
                + paintProblem(bar, indicator, synced, QStringLiteral("Синхронизировано"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            problems().isEmpty(), qPrintable(QStringLiteral("window %1 px wide: ").arg(width) + problems()), 3000);
        // Announced again at this width: whole or shortened at once.
        emit menu->saved(path);
        QVERIFY2(problems().isEmpty(), qPrintable(QStringLiteral("window %1 px wide: ").arg(width) + problems()));
        // Where the window is wide enough, nothing is shortened at all.
        if (bar->width() - menusEnd(bar) > noticeLabel->sizeHint().width() + indicator->sizeHint().width() + 60) {
            QCOMPARE(noticeLabel->text(), notice);
            QCOMPARE(indicator->text(), synced);
        }
    }
}

PLONAVIR_GUI_TEST_MAIN(MenuCornerTest)
#include "tst_menucorner.moc"
