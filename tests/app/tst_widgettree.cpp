// Pins the window's form as a contract: every named widget, its place, sizes, texts and style sheets.
// Every other suite and the user's habits rely on them, so a change here must be a deliberate change of the program.

#include "ui_mainwindow.h"
#include "shell/windowicon.h"
#include "messagecatcher.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// Every push button carries exactly this sheet, and buttonLook compares it character for
// character. Its font-size of 18px is why buttons show pixel size 18 and point size -1 in fonts.
const QString kButtonSheet
    = QStringLiteral("QPushButton{padding:10px; font-size: 18px; border-radius: 10px; border: 1px solid #3873d9; "
                     "background-color: white; color: black}QPushButton:hover{background-color: rgb(171, 211, 247)}");

// QWIDGETSIZE_MAX is Qt's default maximum width and height, so kFree is the maximum of a widget
// with no upper limit set.
const int kMax = QWIDGETSIZE_MAX;
const QSize kFree(kMax, kMax);

// Where a widget sits in its container: tab page index, box layout position,
// the central widget slot (0) or somewhere in a grid (InGrid).
const int InGrid = -1;
// What placeIn returns when the widget is neither a page, the central widget nor an item of the
// container's layout. No row expects it, so such a result fails tree().
const int Nowhere = -2;

// One expected widget: its object name, its exact meta-object class name, the object name of its
// container ("MainWindow" for the window itself), and its place as described above.
struct Node {
    QString name;
    QString className;
    QString container;
    int place;
};

// The whole named widget tree of the window, top to bottom.
QVector<Node> widgetTree()
{
    QVector<Node> tree = {
        { "centralwidget", "QWidget", "MainWindow", 0 },
        { "tabWidget", "QTabWidget", "centralwidget", InGrid },
        { "rasp", "QWidget", "tabWidget", 0 },
        { "note", "QWidget", "tabWidget", 1 },
    };
    // Each pair gives a panel's name and the prefix of its parts. For example, {"Monday", "Mon"}
    // yields Monday, Mon, Mon_school and Mon_note.
    const char *const days[][2] = { { "Monday", "Mon" }, { "Tuesday", "Tue" }, { "Wednesday", "Wed" },
        { "Thursday", "Thu" }, { "Friday", "Fri" }, { "Saturday", "Sat" } };
    for (const auto &day : days) {
        const QString panel = day[0], prefix = day[1];
        // Places 0, 1 and 2 are box-layout positions: the label above the lesson table above the
        // note table.
        tree += Node { panel, "QWidget", "rasp", InGrid };
        tree += Node { prefix, "QLabel", panel, 0 };
        tree += Node { prefix + "_school", "QTableWidget", panel, 1 };
        tree += Node { prefix + "_note", "QTableWidget", panel, 2 };
    }
    // Names such as fake1 or Upating are kept exactly as the form spells them, because tree()
    // looks each one up by exact object name.
    tree += QVector<Node> {
        { "AToolBars", "QWidget", "rasp", InGrid },
        { "Toolbar1", "QTabWidget", "AToolBars", 0 },
        { "Add", "QWidget", "Toolbar1", 0 },
        { "combo1", "QWidget", "Add", 0 },
        { "weekday1", "QComboBox", "combo1", 0 },
        { "object1", "QComboBox", "combo1", 1 },
        { "add_line", "QLineEdit", "Add", 1 },
        { "choose_obj1", "QComboBox", "Add", 2 },
        { "add_but", "QPushButton", "Add", 3 },
        { "Del", "QWidget", "Toolbar1", 1 },
        { "choose_obj3", "QComboBox", "Del", 0 },
        { "fake1", "QWidget", "Del", 1 },
        { "del_but", "QPushButton", "Del", 2 },
        { "Toolbar2", "QTabWidget", "AToolBars", 1 },
        { "Upd", "QWidget", "Toolbar2", 0 },
        { "choose_obj2", "QComboBox", "Upd", 0 },
        { "upd_line", "QLineEdit", "Upd", 1 },
        { "upd_but", "QPushButton", "Upd", 2 },
        { "Clear", "QWidget", "Toolbar2", 1 },
        { "weekday3", "QComboBox", "Clear", 0 },
        { "object3", "QComboBox", "Clear", 1 },
        { "clear_but", "QPushButton", "Clear", 2 },
        { "Check_Obj", "QWidget", "rasp", InGrid },
        { "fake2", "QWidget", "Check_Obj", 0 },
        { "Check", "QGroupBox", "Check_Obj", 1 },
        { "choose_obj4", "QComboBox", "Check", 0 },
        { "check_but1", "QPushButton", "Check", 1 },
        { "check_but2", "QPushButton", "Check", 2 },
        { "check_but3", "QPushButton", "Check", 3 },
        { "maintable", "QTableWidget", "note", InGrid },
        { "tabWidget_2", "QTabWidget", "note", InGrid },
        { "Show", "QWidget", "tabWidget_2", 0 },
        { "widget_3", "QWidget", "Show", 0 },
        { "showing", "QPushButton", "widget_3", 0 },
        { "fake9", "QWidget", "widget_3", 1 },
        { "widget_5", "QWidget", "Show", 1 },
        { "choosedate", "QComboBox", "widget_5", 0 },
        { "fake10", "QWidget", "widget_5", 1 },
        { "Doing", "QWidget", "tabWidget_2", 1 },
        { "widget_2", "QWidget", "Doing", 0 },
        { "complete", "QPushButton", "widget_2", 0 },
        { "fake4", "QWidget", "widget_2", 1 },
        { "widget_4", "QWidget", "Doing", 1 },
        { "choose", "QComboBox", "widget_4", 0 },
        { "fake6", "QWidget", "widget_4", 1 },
        { "Adding", "QWidget", "tabWidget_2", 2 },
        { "default2", "QWidget", "Adding", 0 },
        { "added", "QPushButton", "default2", 0 },
        { "date_1", "QDateTimeEdit", "default2", 1 },
        { "fake7", "QWidget", "default2", 2 },
        { "write", "QPlainTextEdit", "Adding", 1 },
        { "Upating", "QWidget", "tabWidget_2", 3 },
        { "default3", "QWidget", "Upating", 0 },
        { "demonstr", "QPushButton", "default3", 0 },
        { "choose_2", "QComboBox", "default3", 1 },
        { "date_2", "QDateTimeEdit", "default3", 2 },
        { "fake8", "QWidget", "default3", 3 },
        { "write_2", "QPlainTextEdit", "Upating", 1 },
        { "default4", "QWidget", "Upating", 2 },
        { "fake11", "QWidget", "default4", 0 },
        { "updat", "QPushButton", "default4", 1 },
    };
    // frame() also builds its list of allowed names from this tree, so a widget added to the form
    // must be added here too.
    return tree;
}

int placeIn(QWidget *container, QWidget *w)
{
    // For a tab widget the place is the page index. indexOf gives -1 for a widget that is not a
    // page, which becomes Nowhere.
    if (auto *tabs = qobject_cast<QTabWidget *>(container)) {
        const int index = tabs->indexOf(w);
        return index < 0 ? Nowhere : index;
    }
    // A main window holds a widget here only as its central widget, at place 0.
    if (auto *main = qobject_cast<QMainWindow *>(container))
        return main->centralWidget() == w ? 0 : Nowhere;
    QLayout *layout = container->layout();
    // A container with no layout gives -1 too, so it ends at Nowhere without touching a null
    // layout.
    const int index = layout ? layout->indexOf(w) : -1;
    if (index < 0)
        return Nowhere;
    // A grid item is reported only as InGrid; its row and column are checked separately in
    // grids().
    return qobject_cast<QGridLayout *>(layout) ? InGrid : index;
}

// Wraps every text of the "MainWindow" context in brackets, so a test can
// tell which texts the form hands to the translator.
class MarkingTranslator : public QTranslator {
public:
    // Reports content, because this translator loads no file and serves every text from
    // translate().
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // An empty result means no translation, so texts from other contexts keep their source
        // form.
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        // For example, the source "Плонавир" comes back as "[Плонавир]".
        return QLatin1Char('[') + QString::fromUtf8(source) + QLatin1Char(']');
    }
};

// The form a translatable text takes in markedWindow.
QString marked(const QString &text)
{
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// Margins and spacing a layout of the same kind shows when nothing sets them.
std::pair<QMargins, int> untouchedLayout(const QLayout *layout)
{
    // Builds a same-kind layout on a throwaway widget with the same parent, so the style supplies
    // its defaults in the same surroundings. The host and its layout both go away when the
    // function returns.
    QWidget host(layout->parentWidget());
    QLayout *fresh = nullptr;
    // A box layout keeps its direction. Any other layout is compared against a fresh grid; only
    // box and grid layouts appear in layouts_data.
    if (auto *box = qobject_cast<const QBoxLayout *>(layout))
        fresh = new QBoxLayout(box->direction(), &host);
    else
        fresh = new QGridLayout(&host);
    return { fresh->contentsMargins(), fresh->spacing() };
}

// Only labels, group boxes and spin-box-based editors report an alignment. Any other widget gives
// an empty alignment, which fails alignment()'s comparison with AlignCenter.
Qt::Alignment alignmentOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->alignment();
    if (auto *box = qobject_cast<const QGroupBox *>(w))
        return box->alignment();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->alignment();
    return {};
}

} // namespace

class WidgetTreeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void tree_data();
    void tree();
    void frame();
    void windowIconFromWorkingDirectory();
    void layouts_data();
    void layouts();
    void grids_data();
    void grids();
    void texts_data();
    void texts();
    void tabs_data();
    void tabs();
    void combos_data();
    void combos();
    void alignment_data();
    void alignment();
    void sizes_data();
    void sizes();
    void fonts_data();
    void fonts();
    void buttonLook_data();
    void buttonLook();

private:
    // The plain form, built once in initTestCase. fonts and windowIconFromWorkingDirectory build
    // their own windows instead.
    QMainWindow window;
    Ui_MainWindow ui;
    // Built with MarkingTranslator installed.
    QMainWindow markedWindow;
    // Points into markedWindow, used by texts, tabs and combos to see which texts went through the
    // translator.
    Ui_MainWindow markedUi;
};

void WidgetTreeTest::initTestCase()
{
    // The shared ui pointers are filled here, so they are valid from the first _data function on.
    ui.setupUi(&window);
    // As on show: a sheet's font-size reaches a button only once it is polished,
    // and buttons on pages not yet shown are not.
    window.ensurePolished();

    // The translator lives on the stack. It is installed only around the marked build and removed
    // before it goes out of scope, so the plain window never sees brackets.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    markedUi.setupUi(&markedWindow);
    QCoreApplication::removeTranslator(&translator);
}

void WidgetTreeTest::tree_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("place");
    // Each data tag is the widget's object name; tree() reads it back with currentDataTag.
    for (const Node &n : widgetTree())
        QTest::newRow(qPrintable(n.name)) << n.className << n.container << n.place;
}

void WidgetTreeTest::tree()
{
    QFETCH(QString, className);
    QFETCH(QString, container);
    QFETCH(int, place);

    const auto found = window.findChildren<QWidget *>(QTest::currentDataTag());
    // Exactly one match is required, so a duplicated object name fails as well as a missing one.
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();
    QCOMPARE(QString(w->metaObject()->className()), className);

    // "MainWindow" is the window itself, which findChild would not find because it searches only
    // children.
    QWidget *box = container == "MainWindow" ? &window : window.findChild<QWidget *>(container);
    QVERIFY(box);
    QCOMPARE(placeIn(box, w), place);
}

void WidgetTreeTest::frame()
{
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    // The form's initial size. The sizes test separately checks that the window stays resizable.
    QCOMPARE(window.size(), QSize(1000, 840));
    QVERIFY(window.styleSheet().isEmpty());
    QVERIFY(qApp->styleSheet().isEmpty());

    // Nothing named beyond the tree: no menu bar, status bar or stray spacer widgets.
    // Qt's own parts of composite widgets are not the form's.
    QStringList expected;
    for (const Node &n : widgetTree())
        expected << n.name;
    QStringList named;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // Skips unnamed widgets, Qt's own "qt_"-prefixed parts, and children of a tab bar.
        if (name.isEmpty() || name.startsWith("qt_") || qobject_cast<QTabBar *>(w->parentWidget()))
            continue;
        named << name;
    }
    expected.sort();
    named.sort();
    // Both lists are sorted, so order does not matter, but an extra, missing or duplicated name
    // does.
    QCOMPARE(named, expected);
    // Twelve buttons, the same set that buttonLabels_contrastWithTheirFace lists by name.
    QCOMPARE(window.findChildren<QPushButton *>().size(), 12);

    // The refresh routines give the tables their columns and rows.
    const auto tables = window.findChildren<QTableWidget *>();
    // Thirteen tables: six lesson tables, six note tables and maintable.
    QCOMPARE(tables.size(), 13);
    for (QTableWidget *table : tables) {
        QCOMPARE(table->columnCount(), 0);
        QCOMPARE(table->rowCount(), 0);
    }
}

void WidgetTreeTest::windowIconFromWorkingDirectory()
{
    // The icon is a plain file found relative to the working directory, not a
    // resource. The form leaves it to the checked loader the window calls.
    const QString oldDir = QDir::currentPath();
    // Restores the working directory on every exit, including an early return from a failed
    // QVERIFY, so later tests do not run inside a removed temporary folder.
    auto restore = qScopeGuard([&] { QDir::setCurrent(oldDir); });

    QTemporaryDir withIcon;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // If the ICO writer cannot produce the file, the test fails here rather than at the icon
    // check.
    QVERIFY(image.save(withIcon.filePath("image.ico"), "ICO"));
    QVERIFY(QDir::setCurrent(withIcon.path()));
    {
        QMainWindow w;
        Ui_MainWindow form;
        form.setupUi(&w);
        // setupUi alone sets no icon, even with image.ico present.
        QVERIFY(w.windowIcon().pixmap(16, 16).isNull());
        // Only WindowIcon::apply loads the file, found through the current directory set just
        // above.
        WindowIcon::apply(&w);
        QVERIFY(!w.windowIcon().pixmap(16, 16).isNull());
    }

    QTemporaryDir without;
    // In a folder with no image.ico, apply leaves the icon empty.
    QVERIFY(QDir::setCurrent(without.path()));
    QMainWindow w;
    Ui_MainWindow form;
    form.setupUi(&w);
    WindowIcon::apply(&w);
    QVERIFY(w.windowIcon().pixmap(16, 16).isNull());
}

void WidgetTreeTest::layouts_data()
{
    QTest::addColumn<QWidget *>("owner");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("margin"); // -1: left to the toolkit
    QTest::addColumn<int>("spacing"); // -1: left to the toolkit
    QTest::addColumn<QLayout::SizeConstraint>("constraint");

    // Margin and spacing default to -1 and the constraint to SetDefaultConstraint, so most rows
    // give only the owner, the layout class and the item count. The data tag is the owner's object
    // name.
    const auto row = [](QWidget *owner, const char *kind, int items, int margin = -1, int spacing = -1,
                         QLayout::SizeConstraint constraint = QLayout::SetDefaultConstraint) {
        QTest::newRow(qPrintable(owner->objectName()))
            << owner << QString(kind) << items << margin << spacing << constraint;
    };
    row(ui.centralwidget, "QGridLayout", 1);
    row(ui.rasp, "QGridLayout", 8);
    for (QWidget *day : { ui.Monday, ui.Tuesday, ui.Wednesday, ui.Thursday, ui.Friday, ui.Saturday })
        row(day, "QVBoxLayout", 3);
    row(ui.AToolBars, "QVBoxLayout", 2);
    row(ui.Add, "QVBoxLayout", 4);
    // combo1 is the one layout with zero margins, spacing 9 and a fixed-size constraint.
    row(ui.combo1, "QHBoxLayout", 2, 0, 9, QLayout::SetFixedSize);
    row(ui.Del, "QVBoxLayout", 3);
    row(ui.Upd, "QVBoxLayout", 3);
    row(ui.Clear, "QVBoxLayout", 3);
    row(ui.Check_Obj, "QVBoxLayout", 2);
    // Check's layout sets margin 9 and spacing 6 itself instead of taking the style's defaults.
    row(ui.Check, "QVBoxLayout", 4, 9, 6);
    row(ui.note, "QGridLayout", 2);
    row(ui.Show, "QHBoxLayout", 2);
    row(ui.widget_3, "QVBoxLayout", 2);
    row(ui.widget_5, "QVBoxLayout", 2);
    row(ui.Doing, "QHBoxLayout", 2);
    row(ui.widget_2, "QVBoxLayout", 2);
    row(ui.widget_4, "QVBoxLayout", 2);
    row(ui.Adding, "QHBoxLayout", 2);
    row(ui.default2, "QVBoxLayout", 3);
    row(ui.Upating, "QHBoxLayout", 3);
    row(ui.default3, "QVBoxLayout", 4);
    row(ui.default4, "QVBoxLayout", 2);
}

void WidgetTreeTest::layouts()
{
    QFETCH(QWidget *, owner);
    QFETCH(QString, kind);
    QFETCH(int, items);
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(QLayout::SizeConstraint, constraint);

    QLayout *layout = owner->layout();
    QVERIFY(layout);
    QCOMPARE(QString(layout->metaObject()->className()), kind);
    QCOMPARE(layout->count(), items); // no spacers or extra items
    QCOMPARE(layout->sizeConstraint(), constraint);

    const auto untouched = untouchedLayout(layout);
    // For a margin of -1 the expected value is the fresh layout's default. Otherwise it is the
    // same value on all four sides, e.g. 9 gives QMargins(9, 9, 9, 9).
    QCOMPARE(layout->contentsMargins(), margin < 0 ? untouched.first : QMargins(margin, margin, margin, margin));
    QCOMPARE(layout->spacing(), spacing < 0 ? untouched.second : spacing);
}

void WidgetTreeTest::grids_data()
{
    QTest::addColumn<QWidget *>("child");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    const auto row
        = [](QWidget *child, int r, int c) { QTest::newRow(qPrintable(child->objectName())) << child << r << c; };
    // tabWidget is the only item of centralwidget's grid.
    row(ui.tabWidget, 0, 0);
    // Two bands of panels; row 1 stays empty.
    row(ui.Monday, 0, 0);
    row(ui.Tuesday, 0, 1);
    row(ui.Wednesday, 0, 2);
    row(ui.AToolBars, 0, 3);
    // The lower band starts at row 2 because row 1 of rasp's grid holds nothing.
    row(ui.Thursday, 2, 0);
    row(ui.Friday, 2, 1);
    row(ui.Saturday, 2, 2);
    row(ui.Check_Obj, 2, 3);
    // maintable and tabWidget_2 sit one above the other in the note page's grid, rows 0 and 1.
    row(ui.maintable, 0, 0);
    row(ui.tabWidget_2, 1, 0);
}

void WidgetTreeTest::grids()
{
    QFETCH(QWidget *, child);
    QFETCH(int, row);
    QFETCH(int, column);

    // The child's own parent must lay it out in a grid; any other layout gives a null pointer and
    // fails here.
    auto *grid = qobject_cast<QGridLayout *>(child->parentWidget()->layout());
    QVERIFY(grid);
    const int index = grid->indexOf(child);
    QVERIFY(index >= 0);
    int r = -1, c = -1, rowSpan = -1, columnSpan = -1;
    // Fills row, column and both spans of the item found at that index.
    grid->getItemPosition(index, &r, &c, &rowSpan, &columnSpan);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rowSpan, 1);
    QCOMPARE(columnSpan, 1);
    // Neither the child's row nor its column may have a stretch factor.
    QCOMPARE(grid->rowStretch(row), 0);
    QCOMPARE(grid->columnStretch(column), 0);
}

void WidgetTreeTest::texts_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translatable");

    // Rows are tagged by object name, except "MainWindow", which stands for the window and its
    // title.
    QTest::newRow("MainWindow") << "windowTitle"
                                << "Плонавир" << true;
    const char *const labels[][2] = {
        { "Mon", "Понедельник" },
        { "Tue", "Вторник" },
        { "Wed", "Среда" },
        { "Thu", "Четверг" },
        { "Fri", "Пятница" },
        { "Sat", "Суббота" },
        { "add_but", "Обновить" },
        { "upd_but", "Изменить" },
        { "clear_but", "Убрать" },
        { "del_but", "Удалить" },
        { "check_but1", "Выделить" },
        { "check_but2", "Отменить" },
        { "check_but3", "Очистить" },
        { "showing", "Показать" },
        { "complete", "Выполнить" },
        { "added", "Добавить" },
        { "demonstr", "Показать" },
        { "updat", "Обновить" },
    };
    for (const auto &label : labels)
        QTest::newRow(label[0]) << "text" << QString::fromUtf8(label[1]) << true;
    // Check's title is the one text not passed to the translator, so markedWindow shows it without
    // brackets.
    QTest::newRow("Check") << "title"
                           << "Предмет" << false;
}

void WidgetTreeTest::texts()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(bool, translatable);

    const QString name = QTest::currentDataTag();
    QObject *plain = name == "MainWindow" ? &window : window.findChild<QObject *>(name);
    QObject *viaTranslator = name == "MainWindow" ? &markedWindow : markedWindow.findChild<QObject *>(name);
    QVERIFY(plain && viaTranslator);
    // QObject::property takes the name as Latin-1 bytes.
    const QByteArray key = property.toLatin1();
    QCOMPARE(plain->property(key).toString(), text);
    // A translatable text must come back bracketed from markedWindow; any other text must come
    // back unchanged.
    QCOMPARE(viaTranslator->property(key).toString(), translatable ? marked(text) : text);
}

void WidgetTreeTest::tabs_data()
{
    QTest::addColumn<QTabWidget *>("tabs");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("tabWidget") << ui.tabWidget << QStringList { "Расписание", "Заметки" };
    QTest::newRow("Toolbar1") << ui.Toolbar1 << QStringList { "Добавить", "Удалить" };
    QTest::newRow("Toolbar2") << ui.Toolbar2 << QStringList { "Изменить", "Убрать" };
    // The last title is compared exactly as the form spells it.
    QTest::newRow("tabWidget_2") << ui.tabWidget_2
                                 << QStringList { "Показать", "Сделать", "Добавить", "Редактрировать" };
}

void WidgetTreeTest::tabs()
{
    QFETCH(QTabWidget *, tabs);
    QFETCH(QStringList, titles);

    auto *viaTranslator = markedWindow.findChild<QTabWidget *>(tabs->objectName());
    QVERIFY(viaTranslator);
    QCOMPARE(tabs->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(tabs->tabText(i), titles.at(i));
        // Each tab title must also have passed through the translator.
        QCOMPARE(viaTranslator->tabText(i), marked(titles.at(i)));
    }
    // Every tab widget opens on its first page.
    QCOMPARE(tabs->currentIndex(), 0);
}

void WidgetTreeTest::combos_data()
{
    QTest::addColumn<QComboBox *>("combo");
    QTest::addColumn<QStringList>("items");

    const QStringList days { "Пн", "Вт", "Ср", "Чт", "Пт", "Сб" };
    const QStringList numbers { "1", "2", "3", "4", "5", "6", "7", "8" };
    QTest::newRow("weekday1") << ui.weekday1 << days;
    // object1 starts with "След.", followed by the eight lesson numbers.
    QTest::newRow("object1") << ui.object1 << QStringList("След.") + numbers;
    QTest::newRow("weekday3") << ui.weekday3 << QStringList("Везде") + days;
    QTest::newRow("object3") << ui.object3 << QStringList("Все") + numbers;
    QTest::newRow("choosedate") << ui.choosedate << QStringList { "За всё время", "На месяц", "На неделю" };
    // Pickers are filled by the refresh routines, never by the form.
    for (QComboBox *picker : { ui.choose_obj1, ui.choose_obj2, ui.choose_obj3, ui.choose_obj4, ui.choose, ui.choose_2 })
        QTest::newRow(qPrintable(picker->objectName())) << picker << QStringList();
}

void WidgetTreeTest::combos()
{
    QFETCH(QComboBox *, combo);
    QFETCH(QStringList, items);

    auto *viaTranslator = markedWindow.findChild<QComboBox *>(combo->objectName());
    QVERIFY(viaTranslator);
    // The same check runs on both windows, which proves the fixed items never pass through the
    // translator.
    for (QComboBox *c : { combo, viaTranslator }) {
        QStringList shown;
        for (int i = 0; i < c->count(); ++i)
            shown << c->itemText(i);
        QCOMPARE(shown, items); // fixed items bypass the translator
        // A filled combo starts at its first item; an empty one has no current index (-1).
        QCOMPARE(c->currentIndex(), items.isEmpty() ? -1 : 0);
        QVERIFY(!c->isEditable());
    }
}

void WidgetTreeTest::alignment_data()
{
    QTest::addColumn<QWidget *>("widget");

    // The explicit list type is needed because labels, the group box and the date editors are
    // different pointer types that a plain braced list cannot deduce to one type.
    for (QWidget *w : std::initializer_list<QWidget *> {
             ui.Mon, ui.Tue, ui.Wed, ui.Thu, ui.Fri, ui.Sat, ui.Check, ui.date_1, ui.date_2 })
        QTest::newRow(qPrintable(w->objectName())) << w;
}

void WidgetTreeTest::alignment()
{
    QFETCH(QWidget *, widget);

    QCOMPARE(alignmentOf(widget), Qt::Alignment(Qt::AlignCenter));
    // The date editors must also open without a calendar popup.
    if (auto *edit = qobject_cast<QDateTimeEdit *>(widget))
        QVERIFY(!edit->calendarPopup());
}

void WidgetTreeTest::sizes_data()
{
    QTest::addColumn<QWidget *>("widget");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // The maximum defaults to kFree, so most rows state only a minimum.
    const auto row = [](QWidget *w, QSize min, QSize max = kFree) {
        QTest::newRow(qPrintable(w->objectName())) << w << min << max;
    };
    // Several buttons and editors share this fixed size, with minimum and maximum both 211 by 51.
    const QSize fixed211(211, 51);
    // A zero minimum with a free maximum leaves the window freely resizable.
    row(&window, QSize(0, 0)); // resizable
    for (QWidget *day : { ui.Monday, ui.Tuesday, ui.Wednesday, ui.Thursday, ui.Friday, ui.Saturday })
        row(day, QSize(240, 370));
    for (QWidget *lessons :
        { ui.Mon_school, ui.Tue_school, ui.Wed_school, ui.Thu_school, ui.Fri_school, ui.Sat_school })
        row(lessons, QSize(0, 242), QSize(kMax, 242));
    row(ui.Mon_note, QSize(0, 0));
    row(ui.AToolBars, QSize(190, 0), QSize(190, kMax));
    row(ui.Toolbar1, QSize(0, 0));
    row(ui.Toolbar2, QSize(0, 0));
    row(ui.combo1, QSize(148, 30));
    row(ui.weekday1, QSize(69, 25));
    row(ui.object1, QSize(69, 25));
    row(ui.add_line, QSize(0, 25));
    row(ui.choose_obj1, QSize(0, 25));
    row(ui.add_but, QSize(0, 37));
    row(ui.choose_obj3, QSize(0, 32));
    row(ui.fake1, QSize(0, 0));
    row(ui.del_but, QSize(0, 37));
    row(ui.choose_obj2, QSize(0, 30));
    row(ui.upd_line, QSize(0, 30));
    row(ui.upd_but, QSize(0, 40));
    row(ui.weekday3, QSize(0, 30));
    row(ui.object3, QSize(0, 30));
    row(ui.clear_but, QSize(0, 40));
    row(ui.Check_Obj, QSize(190, 0));
    row(ui.Check, QSize(0, 0), QSize(kMax, 210));
    row(ui.choose_obj4, QSize(0, 32));
    row(ui.check_but1, QSize(0, 40));
    row(ui.check_but2, QSize(0, 40));
    row(ui.check_but3, QSize(0, 40));
    row(ui.maintable, QSize(0, 0));
    row(ui.tabWidget_2, QSize(0, 260), QSize(kMax, 260));
    row(ui.widget_3, QSize(231, 0), QSize(231, kMax));
    row(ui.showing, fixed211, fixed211);
    row(ui.choosedate, QSize(0, 51), QSize(kMax, 51));
    row(ui.widget_2, QSize(231, 0), QSize(231, kMax));
    row(ui.complete, fixed211, fixed211);
    row(ui.choose, QSize(0, 51), QSize(kMax, 51));
    row(ui.default2, QSize(231, 0));
    row(ui.added, fixed211, fixed211);
    row(ui.date_1, fixed211, fixed211);
    row(ui.write, QSize(0, 0));
    row(ui.default3, QSize(231, 0));
    row(ui.demonstr, fixed211, fixed211);
    row(ui.choose_2, fixed211, fixed211);
    row(ui.date_2, fixed211, fixed211);
    row(ui.default4, QSize(160, 0));
    row(ui.updat, QSize(140, 51), QSize(140, 51));
}

void WidgetTreeTest::sizes()
{
    QFETCH(QWidget *, widget);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    QCOMPARE(widget->minimumSize(), minimum);
    QCOMPARE(widget->maximumSize(), maximum);
}

void WidgetTreeTest::fonts_data()
{
    QTest::addColumn<uint>("ownAttributes");
    QTest::addColumn<int>("pointSize"); // 0: the application's, -1: pixel-sized by the sheet
    QTest::addColumn<bool>("bold");

    // Bit masks of QFont's resolved attributes. For example, (size | weight) means the widget's
    // own font sets both its size and its weight.
    const uint size = QFont::SizeResolved, weight = QFont::WeightResolved;
    // A button's sheet sets font-size, so its size counts as set.
    QTest::newRow("MainWindow") << weight << 0 << false;
    QTest::newRow("tabWidget") << weight << 0 << true;
    QTest::newRow("rasp") << 0u << 0 << true;
    QTest::newRow("Monday") << 0u << 0 << true;
    QTest::newRow("Mon") << (size | weight) << 14 << true;
    QTest::newRow("Sat") << (size | weight) << 14 << true;
    QTest::newRow("Mon_school") << size << 10 << true;
    QTest::newRow("Sat_school") << size << 10 << true;
    QTest::newRow("Mon_note") << 0u << 0 << true;
    QTest::newRow("AToolBars") << 0u << 0 << true;
    QTest::newRow("Toolbar1") << (size | weight) << 8 << true;
    // Add sets no attribute itself but shows 8-point bold, inherited from Toolbar1.
    QTest::newRow("Add") << 0u << 8 << true;
    QTest::newRow("weekday1") << size << 10 << true;
    QTest::newRow("add_line") << size << 10 << true;
    QTest::newRow("choose_obj1") << size << 10 << true;
    QTest::newRow("add_but") << (size | weight) << -1 << false;
    QTest::newRow("Toolbar2") << weight << 0 << true;
    QTest::newRow("object3") << size << 10 << true;
    QTest::newRow("clear_but") << (size | weight) << -1 << false;
    QTest::newRow("Check") << (size | weight) << 10 << true;
    // choose_obj4 sets nothing itself and takes 10-point bold from Check.
    QTest::newRow("choose_obj4") << 0u << 10 << true;
    QTest::newRow("check_but1") << (size | weight) << -1 << false;
    QTest::newRow("maintable") << size << 10 << true;
    QTest::newRow("tabWidget_2") << size << 10 << true;
    QTest::newRow("Show") << 0u << 10 << true;
    QTest::newRow("widget_3") << weight << 10 << false;
    QTest::newRow("showing") << size << -1 << false;
    QTest::newRow("choosedate") << (size | weight) << 11 << true;
    QTest::newRow("choose") << size << 11 << true;
    QTest::newRow("default2") << weight << 10 << false;
    QTest::newRow("date_1") << (size | weight) << 12 << false;
    QTest::newRow("write") << 0u << 10 << true;
    QTest::newRow("choose_2") << (size | weight) << 11 << true;
    QTest::newRow("date_2") << (size | weight) << 12 << false;
    QTest::newRow("write_2") << 0u << 10 << true;
    QTest::newRow("default4") << weight << 10 << false;
    QTest::newRow("updat") << size << -1 << false;
}

void WidgetTreeTest::fonts()
{
    QFETCH(uint, ownAttributes);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);

    // Own window: the check below takes the widget out of it.
    QMainWindow w;
    Ui_MainWindow form;
    // A fresh form, because the check below moves the widget out of its window and deletes it.
    form.setupUi(&w);
    // Polishing applies the button sheet's font-size, as it would on show.
    w.ensurePolished();
    const QString name = QTest::currentDataTag();
    QWidget *widget = name == "MainWindow" ? &w : w.findChild<QWidget *>(name);
    QVERIFY(widget);

    const QFont effective = widget->font();
    // A pointSize of 0 stands for the application font's size; -1 is what a pixel-sized font
    // reports.
    QCOMPARE(effective.pointSize(), pointSize == 0 ? QApplication::font().pointSize() : pointSize);
    QCOMPARE(effective.bold(), bold);

    // Inside the window Qt also counts inherited attributes as resolved; a
    // parentless widget keeps only those its own font sets.
    std::unique_ptr<QWidget> detached;
    if (widget != &w) {
        // Once detached, the widget is owned by the unique_ptr and deleted at the end, leaving
        // this test's own window without it.
        widget->setParent(nullptr);
        detached.reset(widget);
    }
    // resolve() returns the mask of attributes the font sets itself, which for a parentless widget
    // is only what its own font sets.
    QCOMPARE(widget->font().resolve(), ownAttributes);
}

void WidgetTreeTest::buttonLook_data()
{
    QTest::addColumn<QPushButton *>("button");

    // Rows come from the window itself, so a button added to the form is checked too.
    for (QPushButton *b : window.findChildren<QPushButton *>())
        QTest::newRow(qPrintable(b->objectName())) << b;
}

void WidgetTreeTest::buttonLook()
{
    QFETCH(QPushButton *, button);

    QCOMPARE(button->styleSheet(), kButtonSheet);
    // Pixel size 18 comes from the sheet's font-size; the weight stays normal.
    QCOMPARE(button->font().pixelSize(), 18);
    QCOMPARE(button->font().weight(), int(QFont::Normal));
}

PLONAVIR_GUI_TEST_MAIN(WidgetTreeTest)
#include "tst_widgettree.moc"
