#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "shell/startup.h"
#include "xserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QProcess>
#include <QtMath>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// As the program starts: set before the application object exists.
const bool toolkitPrepared = (Startup::prepareToolkit(), true);

// Set in the copy of this test that runs on a server of its own.
const char *const InsideVariable = "PLONAVIR_SCREENFIT_INSIDE";

bool inside()
{
    return qEnvironmentVariableIsSet(InsideVariable);
}

void makeVisible(QWidget *widget)
{
    for (QWidget *w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!stack)
            continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
    }
}

// The twelve buttons and every field a pupil types or chooses in.
QList<QWidget *> controls(MyWidget &w)
{
    return { w.weekday1, w.object1, w.add_line, w.choose_obj1, w.add_but, w.choose_obj3, w.del_but, w.choose_obj2,
        w.upd_line, w.upd_but, w.weekday3, w.object3, w.clear_but, w.choose_obj4, w.check_but1, w.check_but2,
        w.check_but3, w.showing, w.choosedate, w.complete, w.choose, w.added, w.date_1, w.write, w.demonstr, w.choose_2,
        w.date_2, w.write_2, w.updat };
}

void fillDiary(DiaryFixture &diary)
{
    diary.createDiary();
    const qint64 maths = diary.addSubject(QStringLiteral("Математика"));
    for (int day = 1; day <= 6; ++day)
        diary.setSlot(day, 1, maths);
    for (int i = 0; i < 12; ++i)
        diary.addNote(
            QStringLiteral("08:%1 1%2.03.2024").arg(10 + i).arg(i % 6 + 1), i % 6, QStringLiteral("заметка %1").arg(i));
}

} // namespace

// The window on the screens pupils have: inside the screen, every control
// reachable and clickable; where it fits, the widget tree of today.
class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void screens_data();
    void screens();
    void frameCounts_screenBetweenWindowAndTitleBarScrolls();

    // Run by screens() on the server it started.
    void inside_windowLiesInsideTheScreen();
    void inside_everyControlScrollsIntoViewAndClicks();
    void inside_fittingWindowKeepsItsTree();
    void inside_devicePixelRatioIsTheScreens();
    void inside_reportNeededHeightAndTitleBar();
    void inside_screenLiesBetweenWindowAndTitleBar();
};

void ScreenFitTest::screens_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("scrolls");
    // What the screen itself asks for: Xvfb's options, Qt's per-screen
    // factors, and the device pixel ratio the window must then have.
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<QString>("screenFactors");
    QTest::addColumn<double>("ratio");

    QTest::newRow("1366 x 768") << "1366x768"
                                << "" << true << QStringList() << "" << 0.0;
    QTest::newRow("1280 x 800") << "1280x800"
                                << "" << true << QStringList() << "" << 0.0;
    QTest::newRow("1024 x 600") << "1024x600"
                                << "" << true << QStringList() << "" << 0.0;
    QTest::newRow("1920 x 1080 at 150 %") << "1920x1080"
                                          << "1.5" << true << QStringList() << "" << 0.0;
    QTest::newRow("1280 x 1024") << "1280x1024"
                                 << "" << false << QStringList() << "" << 0.0;
    // 1440 px are 254 mm whole at 144 dpi, so Xvfb rounds nothing away.
    QTest::newRow("1440 x 900 at 144 dpi") << "1440x900"
                                           << "" << true << QStringList { "-dpi", "144" } << "" << 1.5;
    QTest::newRow("1920 x 1080, screen factor 1.5") << "1920x1080"
                                                    << "" << true << QStringList() << "1.5" << 1.5;
}

void ScreenFitTest::screens()
{
    QFETCH(QString, size);
    QFETCH(QString, scale);
    QFETCH(bool, scrolls);
    QFETCH(QStringList, serverArguments);
    QFETCH(QString, screenFactors);
    QFETCH(double, ratio);
    if (inside())
        QSKIP("runs the checks below on a server of its own");
    if (!XServer::available(true))
        QSKIP("Xvfb, openbox or xprop (x11-utils) is not installed here");

    XServer server;
    QVERIFY2(server.start(size, true, serverArguments), "Xvfb with openbox did not start");
    QProcessEnvironment environment = server.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Widgets need no OpenGL; Mesa's would keep buffers past exit.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    environment.insert(QLatin1String(InsideVariable), QStringLiteral("1"));
    for (const char *variable : { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR" })
        environment.remove(QString::fromLatin1(variable));
    if (!scale.isEmpty())
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    if (!screenFactors.isEmpty())
        environment.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), screenFactors);
    environment.insert(QStringLiteral("PLONAVIR_SCREENFIT_RATIO"), QString::number(ratio));
    QStringList functions { QStringLiteral("inside_windowLiesInsideTheScreen") };
    if (ratio > 0)
        functions << QStringLiteral("inside_devicePixelRatioIsTheScreens");
    functions << (scrolls ? QStringLiteral("inside_everyControlScrollsIntoViewAndClicks")
                          : QStringLiteral("inside_fittingWindowKeepsItsTree"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), functions);
    const bool finished = child.waitForFinished(90000);
    const QByteArray output = child.readAll();
    if (!finished)
        child.kill();
    QVERIFY2(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

namespace {

struct WindowOnScreen {
    int needed = 0; // the window's minimum height without its frame
    int titleBar = 0;
    int available = 0; // the screen's height the window manager leaves
};

// What a window of the program finds on a screen of this size under openbox.
std::optional<WindowOnScreen> measure(const QString &size, QString *output)
{
    XServer server;
    if (!server.start(size, true)) {
        *output = QStringLiteral("Xvfb with openbox did not start");
        return std::nullopt;
    }
    QProcessEnvironment environment = server.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Widgets need no OpenGL; Mesa's would keep buffers past exit.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    environment.insert(QLatin1String(InsideVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("inside_reportNeededHeightAndTitleBar") });
    if (!child.waitForFinished(90000))
        child.kill();
    *output = QString::fromLocal8Bit(child.readAll());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("needed height (\\d+), title bar (\\d+), available (\\d+)")).match(*output);
    if (!match.hasMatch())
        return std::nullopt;
    return WindowOnScreen { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() };
}

} // namespace

// openbox's title bar makes the difference: the window's own minimum height
// fits the screen, with the title bar it does not.
void ScreenFitTest::frameCounts_screenBetweenWindowAndTitleBarScrolls()
{
    if (inside())
        QSKIP("runs the checks below on a server of its own");
    if (!XServer::available(true))
        QSKIP("Xvfb, openbox or xprop (x11-utils) is not installed here");

    QString output;
    const auto tall = measure(QStringLiteral("1280x1600"), &output);
    QVERIFY2(tall && tall->titleBar > 4, qPrintable(output));
    // Room for the window, not for the window with its title bar; what the
    // window manager keeps of the screen is measured on a first try.
    const int wanted = tall->needed + tall->titleBar / 2;
    const auto first = measure(QStringLiteral("1280x%1").arg(wanted), &output);
    QVERIFY2(first, qPrintable(output));
    const QString size = QStringLiteral("1280x%1").arg(2 * wanted - first->available);

    XServer server;
    QVERIFY2(server.start(size, true), "Xvfb with openbox did not start");
    QProcessEnvironment variables;
    variables.insert(QLatin1String(InsideVariable), QStringLiteral("1"));
    variables.insert(QStringLiteral("PLONAVIR_SCREENFIT_NEEDED"), QString::number(tall->needed));
    variables.insert(QStringLiteral("PLONAVIR_SCREENFIT_TITLE"), QString::number(tall->titleBar));
    const QString failure = server.runTestFunctions({ QStringLiteral("inside_screenLiesBetweenWindowAndTitleBar"),
                                                        QStringLiteral("inside_windowLiesInsideTheScreen"),
                                                        QStringLiteral("inside_everyControlScrollsIntoViewAndClicks") },
        variables);
    QVERIFY2(failure.isEmpty(), qPrintable(size + QLatin1Char('\n') + failure));
}

// The premise of the test above, on the screen it chose.
void ScreenFitTest::inside_screenLiesBetweenWindowAndTitleBar()
{
    if (!inside())
        QSKIP("run by frameCounts_screenBetweenWindowAndTitleBarScrolls()");
    const int needed = qEnvironmentVariableIntValue("PLONAVIR_SCREENFIT_NEEDED");
    const int titleBar = qEnvironmentVariableIntValue("PLONAVIR_SCREENFIT_TITLE");
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    QVERIFY2(needed < available && available < needed + titleBar,
        qPrintable(QStringLiteral("%1 < %2 < %3 + %4").arg(needed).arg(available).arg(needed).arg(titleBar)));
}

void ScreenFitTest::inside_reportNeededHeightAndTitleBar()
{
    if (!inside())
        QSKIP("run by frameCounts_screenBetweenWindowAndTitleBarScrolls()");
    // As the window finds the screen when it decides, before it shows.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int available = screen->availableGeometry().height();
    DiaryFixture diary;
    fillDiary(diary);
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowHandle()->frameMargins().isNull(), 5000);
    QTest::qWait(200);
    // The window's minimum as the screen would have to hold it unwrapped,
    // without the frame.
    const int needed
        = window->centralwidget->minimumSizeHint().expandedTo(window->centralwidget->minimumSize()).height()
        + window->menuBar()->sizeHint().height();
    qInfo("needed height %d, title bar %d, available %d", needed, window->windowHandle()->frameMargins().top(),
        available);
}

void ScreenFitTest::inside_devicePixelRatioIsTheScreens()
{
    if (!inside())
        QSKIP("run by screens()");
    const double ratio = qEnvironmentVariable("PLONAVIR_SCREENFIT_RATIO").toDouble();
    DiaryFixture diary;
    fillDiary(diary);
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Xvfb keeps the screen's size in whole millimetres: a hair off at most.
    const QString shown = QStringLiteral("screen %1, window %2, asked for %3")
                              .arg(window->screen()->devicePixelRatio())
                              .arg(window->devicePixelRatioF())
                              .arg(ratio);
    QVERIFY2(qAbs(window->screen()->devicePixelRatio() - ratio) < 0.01, qPrintable(shown));
    QVERIFY2(qAbs(window->devicePixelRatioF() - ratio) < 0.01, qPrintable(shown));
}

void ScreenFitTest::inside_windowLiesInsideTheScreen()
{
    if (!inside())
        QSKIP("run by screens()");
    DiaryFixture diary;
    fillDiary(diary);
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // openbox has framed the window and placed it; on a loaded machine the
    // move that centres it may come a while after the frame.
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowHandle()->frameMargins().isNull(), 5000);
    QTest::qWait(200);
    const auto centred = [&] {
        const QPoint off = window->frameGeometry().center() - window->screen()->availableGeometry().center();
        return qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1;
    };
    for (int waited = 0; !centred() && waited < 5000; waited += 100)
        QTest::qWait(100);

    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()),
        qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                       .arg(window->frameGeometry().x())
                       .arg(window->frameGeometry().y())
                       .arg(window->frameGeometry().width())
                       .arg(window->frameGeometry().height())
                       .arg(area.width())
                       .arg(area.height())));
    // Centred, give or take a pixel of rounding.
    const QPoint offCentre = window->frameGeometry().center() - area.center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
        qPrintable(QStringLiteral("%1 px right, %2 px down of the centre").arg(offCentre.x()).arg(offCentre.y())));
}

void ScreenFitTest::inside_everyControlScrollsIntoViewAndClicks()
{
    if (!inside())
        QSKIP("run by screens()");
    DiaryFixture diary;
    fillDiary(diary);
    auto window = diary.openWindow();
    MessageCatcher catcher;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    auto *scroll = qobject_cast<QScrollArea *>(window->centralWidget());
    QVERIFY(scroll);
    QCOMPARE(scroll->widget(), window->centralwidget);

    for (QWidget *control : controls(*window)) {
        const QString name = control->objectName();
        makeVisible(control);
        window->tabWidget->setCurrentWidget(window->rasp->isAncestorOf(control) ? window->rasp : window->note);
        // Scrolled to as the shown page settles.
        // A field larger than the view is clicked in the part it shows.
        QPoint centre;
        const auto inView = [&] {
            scroll->ensureWidgetVisible(control, 0, 0);
            const QRect shown = control->visibleRegion().boundingRect();
            centre = shown.center();
            return shown.width() >= qMin(40, control->width()) && shown.height() >= qMin(20, control->height());
        };
        // Patient on a loaded machine, where the X server and the window
        // manager answer late.
        QTRY_VERIFY2_WITH_TIMEOUT(inView(), qPrintable(name + QStringLiteral(" not in view")), 15000);
        const QPoint inWindow = control->mapTo(window.get(), centre);
        QVERIFY(window->rect().contains(inWindow));

        // Never squeezed below its own minimum.
        QVERIFY2(control->width() >= control->minimumWidth() && control->height() >= control->minimumHeight(),
            qPrintable(name));
        // Nothing over it, once a message box the last click raised is gone.
        const auto underPointer = [&] {
            QWidget *hit = QApplication::widgetAt(control->mapToGlobal(centre));
            return hit == control || control->isAncestorOf(hit);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(underPointer(),
            qPrintable(name + QStringLiteral(" covered by ")
                + (QApplication::widgetAt(control->mapToGlobal(centre))
                        ? QApplication::widgetAt(control->mapToGlobal(centre))->metaObject()->className()
                        : "nothing")),
            15000);

        auto *button = qobject_cast<QAbstractButton *>(control);
        std::unique_ptr<QSignalSpy> clicks;
        if (button)
            clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        if (clicks) {
            QTRY_COMPARE_WITH_TIMEOUT(clicks->count(), 1, 5000);
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // An empty picker only takes the focus.
            QTRY_VERIFY2_WITH_TIMEOUT(combo->view()->isVisible() || window->focusWidget() == combo,
                qPrintable(name + QStringLiteral(" did not open")), 5000);
            combo->hidePopup();
        } else {
            // The window's focus, also while a closing message box still
            // holds the activation.
            QTRY_VERIFY2_WITH_TIMEOUT(window->focusWidget() == control || control->isAncestorOf(window->focusWidget()),
                qPrintable(name + QStringLiteral(" took no focus")), 5000);
        }
    }
}

void ScreenFitTest::inside_fittingWindowKeepsItsTree()
{
    if (!inside())
        QSKIP("run by screens()");
    DiaryFixture diary;
    fillDiary(diary);
    auto window = diary.openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(200);

    QCOMPARE(window->centralWidget(), window->centralwidget);
    QCOMPARE(window->centralwidget->parentWidget(), window.get());
    QVERIFY(!window->findChild<QScrollArea *>(QStringLiteral("screenFitScroll")));
    QCOMPARE(window->size(), QSize(1000, 840));
}

PLONAVIR_GUI_TEST_MAIN(ScreenFitTest)
#include "tst_screenfit.moc"
