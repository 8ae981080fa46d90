#include "keyboard/menukeys.h"

#include "menus/mainmenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Each text as shown, with '&' before the letter Alt and the letter reach.
struct Mnemonic {
    const char *objectName;
    const char *text;
};

const Mnemonic ItemMnemonics[] = {
    { "actionPrintWeek", "&Печать расписания…" },
    { "actionWeekPdf", "Сохранить &расписание в PDF…" },
    { "actionExportCalendar", "Экспорт заметок в &календарь (.ics)…" },
    { "actionExportTable", "Экспорт заметок в &таблицу (.csv)…" },
    { "actionExportXlsx", "&Экспорт заметок в таблицу Excel (.xlsx)…" },
    { "actionSaveCopy", "&Сохранить копию дневника…" },
    { "actionSync", "Си&нхронизация…" },
    { "actionQuit", "&Выход" },
    { "actionGuide", "&Как пользоваться" },
    { "actionAbout", "&О программе" },
};

// The key that works everywhere first; the desktop scheme's own, where it
// has another, after it.
struct Keys {
    const char *objectName;
    const char *key;
    QKeySequence::StandardKey standard;
};

const Keys ItemKeys[] = {
    { "actionPrintWeek", "Ctrl+P", QKeySequence::Print },
    { "actionSaveCopy", "Ctrl+Shift+S", QKeySequence::SaveAs },
    { "actionQuit", "Ctrl+Q", QKeySequence::Quit },
    { "actionUndo", "Ctrl+Z", QKeySequence::Undo },
    { "actionRedo", "Ctrl+Shift+Z", QKeySequence::Redo },
    { "actionGuide", "F1", QKeySequence::HelpContents },
};

// Gives text its '&' only while the text is still the one shown, so that a
// renamed item keeps its new name.
void underline(QAction *action, const QString &marked)
{
    if (action && QString(marked).remove(QLatin1Char('&')) == action->text())
        action->setText(marked);
}

void setKeys(QAction *action, const Keys &keys)
{
    QList<QKeySequence> sequences { QKeySequence(QString::fromLatin1(keys.key), QKeySequence::PortableText) };
    for (const QKeySequence &standard : QKeySequence::keyBindings(keys.standard)) {
        if (!sequences.contains(standard))
            sequences.append(standard);
    }
    action->setShortcuts(sequences);
}

} // namespace

namespace MenuKeys {

void install(QMainWindow &window, const MainMenus &menus)
{
    underline(menus.diary->menuAction(), QStringLiteral("&Дневник"));
    underline(menus.edit->menuAction(), QStringLiteral("&Правка"));
    underline(menus.help->menuAction(), QStringLiteral("&Справка"));
    for (const Mnemonic &item : ItemMnemonics)
        underline(window.findChild<QAction *>(QLatin1String(item.objectName)), QString::fromUtf8(item.text));
    for (const Keys &keys : ItemKeys) {
        if (QAction *action = window.findChild<QAction *>(QLatin1String(keys.objectName)))
            setKeys(action, keys);
    }

    // F10, the usual key for the menu bar, opens its first menu.
    auto *openMenus = new QAction(&window);
    openMenus->setObjectName(QStringLiteral("actionOpenMenus"));
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    openMenus->setShortcutContext(Qt::WindowShortcut);
    QMenuBar *bar = window.menuBar();
    QMenu *first = menus.diary;
    QObject::connect(openMenus, &QAction::triggered, bar, [bar, first] { bar->setActiveAction(first->menuAction()); });
    window.addAction(openMenus);
}

} // namespace MenuKeys
