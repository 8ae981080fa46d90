/*
 * Checks that the main window stays readable under a dark application palette with the Fusion
 * style. initTestCase installs the style and the palette once for the whole run. init builds a
 * fresh diary with two subjects and Математика placed in two lesson slots, and cleanup drops it
 * again, so each data row starts from the same file. One test grabs each push button as an image
 * and counts glyph pixels against the button's face. The other clicks check_but1 or check_but2 and
 * checks that the Математика cells carry an explicit black foreground, while an untouched cell
 * carries none.
 */
#include "fixture.h"
#include "messagecatcher.h"
#include "mywidget.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>

namespace {

// A dark desktop: light text everywhere, dark surfaces.
QPalette darkPalette()
{
    QPalette palette;
    // Window and Button share one surface colour, so a button's face is as dark as the window
    // behind it and white labels are the only thing standing out.
    const QColor surface(53, 53, 53);
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    // HighlightedText is black on the blue highlight, while every other text role in this palette
    // is white.
    palette.setColor(QPalette::HighlightedText, Qt::black);
    return palette;
}

// Brings every tab page on the way to the widget to the front.
void bringToFront(QWidget *widget)
{
    // Walks from the widget up to the top level. At each step whose parent is a stacked widget (a
    // tab widget's page stack), it makes that step the shown page. Without this, a button on a tab
    // that is not current would stay hidden and the isVisible check would fail.
    for (QWidget *child = widget; child->parentWidget(); child = child->parentWidget()) {
        if (auto *pages = qobject_cast<QStackedWidget *>(child->parentWidget()))
            pages->setCurrentWidget(child);
    }
}

// Pixels of the button's face whose grey level is far from the face's own
// colour: the label's glyphs. The margins leave out the border and the
// rounded corners, where the window shows through.
int contrastingPixels(const QImage &image)
{
    // A wide button loses 14 px on each side. A narrow one loses a quarter of its width instead: a
    // 40 px button keeps x from 10 to 29, so half its width is still counted.
    const int marginX = qMin(14, image.width() / 4);
    const int marginY = 3;
    QHash<QRgb, int> counts;
    for (int y = marginY; y < image.height() - marginY; ++y)
        for (int x = marginX; x < image.width() - marginX; ++x)
            ++counts[image.pixel(x, y)];
    // The most frequent colour in the inner area is taken as the face. On a tie, the colour the
    // hash visits first wins.
    QRgb face = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    }
    int contrasting = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Grey levels run from 0 to 255, so a gap above 128 puts the pixel at the other end of the
        // scale. A white glyph (255) on a face of grey 53 differs by 202 and counts; an
        // anti-aliased edge at grey 150 differs by 97 and does not.
        if (qAbs(qGray(it.key()) - qGray(face)) > 128)
            contrasting += it.value();
    }
    return contrasting;
}

} // namespace

class DarkPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonLabels_contrastWithTheirFace_data();
    void buttonLabels_contrastWithTheirFace();
    void paintedCells_haveBlackText_data();
    void paintedCells_haveBlackText();

private:
    // Catches message boxes during each test, so paintedCells can require that a click raised
    // none.
    std::unique_ptr<MessageCatcher> catcher;
    std::unique_ptr<DiaryFixture> diary;
};

void DarkPaletteTest::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
}

void DarkPaletteTest::init()
{
    // The catcher comes first so that it is already in place when the diary and any window built
    // from it show messages.
    catcher = std::make_unique<MessageCatcher>();
    diary = std::make_unique<DiaryFixture>();
    diary->createDiary();
    const qint64 math = diary->addSubject(QStringLiteral("Математика"));
    diary->addSubject(QStringLiteral("Физика"));
    // These two slots are the cells paintedCells reads back: Mon_school row 1 and Thu_school row
    // 0.
    diary->setSlot(1, 2, math);
    diary->setSlot(4, 1, math);
}

void DarkPaletteTest::cleanup()
{
    // Torn down in the reverse order of init, so the catcher outlives the diary.
    diary.reset();
    catcher.reset();
}

void DarkPaletteTest::buttonLabels_contrastWithTheirFace_data()
{
    QTest::addColumn<QString>("button");
    // One data row per push button of the window, tagged with its object name. The widget tree
    // test counts twelve push buttons as well.
    for (const char *name : { "add_but", "upd_but", "clear_but", "del_but", "check_but1", "check_but2", "check_but3",
             "showing", "complete", "added", "demonstr", "updat" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void DarkPaletteTest::buttonLabels_contrastWithTheirFace()
{
    QFETCH(QString, button);
    auto window = diary->openWindow();
    auto *pushButton = window->findChild<QPushButton *>(button);
    QVERIFY(pushButton);
    bringToFront(pushButton);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(pushButton->isVisible());

    const QImage image = pushButton->grab().toImage();

    // Fewer than 20 far-off pixels means the label is drawn in a colour close to the face, or is
    // not drawn at all.
    QVERIFY2(contrastingPixels(image) >= 20, qPrintable(QStringLiteral("label of %1 hardly readable").arg(button)));
}

void DarkPaletteTest::paintedCells_haveBlackText_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Выделить") << QStringLiteral("check_but1");
    QTest::newRow("Отменить") << QStringLiteral("check_but2");
}

void DarkPaletteTest::paintedCells_haveBlackText()
{
    QFETCH(QString, button);
    auto window = diary->openWindow();
    // The subject is chosen by its text, so the choice does not depend on the order of the
    // picker's items.
    window->choose_obj4->setCurrentIndex(window->choose_obj4->findText(QStringLiteral("Математика")));

    window->findChild<QPushButton *>(button)->click();

    // An empty list means the click showed no message box.
    QCOMPARE(catcher->lines(), QStringList());
    for (const QTableWidgetItem *cell : { window->Mon_school->item(1, 0), window->Thu_school->item(0, 0) }) {
        QVERIFY(cell);
        QCOMPARE(cell->text(), QStringLiteral("Математика"));
        const QVariant foreground = cell->data(Qt::ForegroundRole);
        QVERIFY2(foreground.canConvert<QBrush>(), "the cell keeps the palette's text colour");
        QCOMPARE(foreground.value<QBrush>().color(), QColor(Qt::black));
    }
    // The other cells keep the palette's text.
    QVERIFY(window->Mon_school->item(0, 0)->data(Qt::ForegroundRole).isNull());
}

PLONAVIR_GUI_TEST_MAIN(DarkPaletteTest)
#include "tst_darkpalette.moc"
