// The sync dialog's form keeps its fields as wide as its field column,
// before and after «Подключить», also where the desktop's style would keep
// every form field at its size hint (as some do).
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"
#include "syncdialogkit.h"
#include "synckit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

namespace {

// How long pressConnect waits for Connect to be enabled again, whether the server answers or not.
constexpr int ServerWaitMs = 60000;

// A desktop style whose form layouts leave each field at its size hint.
class SizeHintFormStyle : public QProxyStyle {
public:
    // Wraps Fusion. The proxy takes ownership of the style it is given.
    SizeHintFormStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        // This is the only hint that differs from Fusion.
        if (hint == SH_FormLayoutFieldGrowthPolicy)
            return QFormLayout::FieldsStayAtSizeHint;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class SyncDialogLayoutTest : public SyncDialogSuite {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fields_fillTheirColumn_beforeAndAfterEachConnect_data();
    void fields_fillTheirColumn_beforeAndAfterEachConnect();

private:
    // What is wrong with the form's fields now, or nothing.
    QString squashedFields();
    // Fills in the server and Radicale's credentials and clicks Connect. Returns true once Connect
    // is enabled again within ServerWaitMs, meaning the attempt has finished, whatever its
    // outcome.
    bool pressConnect(const QString &server);

    std::unique_ptr<RadicaleServer> radicale;
    std::unique_ptr<DiaryFixture> diary;
};

void SyncDialogLayoutTest::initTestCase()
{
    // Set once for the whole run, before any window exists. QApplication takes ownership of the
    // style.
    QApplication::setStyle(new SizeHintFormStyle);
}

void SyncDialogLayoutTest::init()
{
    radicale = std::make_unique<RadicaleServer>();
    QVERIFY2(radicale->start(), qPrintable(radicale->errorText()));
    // The long display name is what the width check after each connect depends on.
    QVERIFY2(radicale->makeCalendar(QStringLiteral("diary"),
                 QStringLiteral("Дневник на весь учебный год, с домашними заданиями и контрольными")),
        qPrintable(radicale->errorText()));
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    window = diary->openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void SyncDialogLayoutTest::cleanup()
{
    window.reset();
    diary.reset();
    radicale.reset();
}

QString SyncDialogLayoutTest::squashedFields()
{
    auto *dialog = window->findChild<QDialog *>(QStringLiteral("syncDialog"));
    // The server field's left edge is the reference left edge for every field, including itself.
    const QWidget *widest = inDialog<QLineEdit>("syncServer");
    QString problems;
    for (const char *name : { "syncServer", "syncUser", "syncPassword", "syncCalendar" }) {
        auto *field = inDialog<QWidget>(name);
        const QRect place = field->geometry();
        // The field column runs from the fields' left edge to the dialog's
        // right margin.
        const int columnEnd = dialog->contentsRect().right() - dialog->layout()->contentsMargins().right();
        // Example: with contentsRect().right() at 499 and a right margin of 11, columnEnd is 488.
        // A field placed at 120..300 is then reported.
        if (place.left() != widest->geometry().left() || place.right() != columnEnd
            || place.width() < field->minimumSizeHint().width())
            problems += QStringLiteral("%1 at %2..%3 (column ends at %4, needs %5 px); ")
                            .arg(QLatin1String(name))
                            .arg(place.left())
                            .arg(place.right())
                            .arg(columnEnd)
                            .arg(field->minimumSizeHint().width());
    }
    // Guards against the long calendar name stretching the dialog beyond the screen.
    if (dialog->width() > dialog->screen()->availableGeometry().width())
        problems += QStringLiteral("dialog wider than the screen");
    return problems;
}

bool SyncDialogLayoutTest::pressConnect(const QString &server)
{
    inDialog<QLineEdit>("syncServer")->setText(server);
    inDialog<QLineEdit>("syncUser")->setText(QString::fromLatin1(RadicaleServer::User));
    inDialog<QLineEdit>("syncPassword")->setText(QString::fromUtf8(RadicaleServer::Password));
    auto *connectButton = inDialog<QPushButton>("syncConnect");
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // This works because Connect is disabled while a search is under way.
    return QTest::qWaitFor([&] { return connectButton->isEnabled(); }, ServerWaitMs);
}

void SyncDialogLayoutTest::fields_fillTheirColumn_beforeAndAfterEachConnect_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("calendars listed") << true;
    QTest::newRow("no server there") << false;
}

void SyncDialogLayoutTest::fields_fillTheirColumn_beforeAndAfterEachConnect()
{
    QFETCH(bool, answers);
    MessageCatcher catcher;
    QDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY2(squashedFields().isEmpty(), qPrintable(squashedFields()));
    const int openedWidth = dialog->width();

    // The URL is read before stopping, so the "no server there" row connects to the address where
    // nothing listens any more.
    QUrl url = radicale->rootUrl();
    if (!answers) {
        radicale->stop();
        QVERIFY(!radicale->isRunning());
    }
    // The second round checks that a repeated connect does not disturb the layout either.
    for (int time = 1; time <= 2; ++time) {
        QVERIFY(pressConnect(url.toString()));
        // Lets pending layout requests run before the geometry is read.
        QApplication::processEvents();
        QTRY_VERIFY2_WITH_TIMEOUT(squashedFields().isEmpty(),
            qPrintable(QStringLiteral("after connect %1: ").arg(time) + squashedFields()), 3000);
        // init() made one calendar, and with no server the picker is left empty.
        QCOMPARE(inDialog<QComboBox>("syncCalendar")->count(), answers ? 1 : 0);
        // A long calendar name does not widen the dialog.
        QCOMPARE(dialog->width(), openedWidth);
    }
    // The catcher must have collected no lines during either round.
    QCOMPARE(catcher.lines(), QStringList());
}

PLONAVIR_GUI_TEST_MAIN(SyncDialogLayoutTest)
#include "tst_syncdialoglayout.moc"
