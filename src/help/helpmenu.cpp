/*
 * Builds the two actions of the help menu and the dialogs they open. The guide action searches the
 * window's direct children for a GuideDialog before making one. The dialog is parented to the
 * window, so the same one is reused for the window's life. The about action builds a new modal box
 * on each trigger, holding the diary path that was captured when the menu was filled.
 */
#include "help/helpmenu.h"

#include "help/guidedialog.h"
#include "keyboard/menukeys.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QString>

namespace {

void showGuide(QWidget *window)
{
    // One guide per window: a second F1 brings the open one to the front.
    auto *guide = window->findChild<GuideDialog *>(QString(), Qt::FindDirectChildrenOnly);
    // A dialog created here becomes a direct child of window, which is exactly what the search
    // above finds on the next press.
    if (!guide)
        guide = new GuideDialog(window);
    guide->show();
    // show() alone leaves an open dialog behind other windows, so raise() and activateWindow() are
    // what bring it forward.
    guide->raise();
    guide->activateWindow();
}

QString aboutText(const QString &diaryPath)
{
    // PLONAVIR_VERSION must be defined by the build as a string literal for QStringLiteral to
    // accept it; %1 takes the version and %2 the path.
    return QStringLiteral("Плонавир\n"
                          "Версия %1\n"
                          "Дневник школьника: расписание уроков и заметки.\n\n"
                          "Лицензия: GNU General Public License версии 3 или любой более поздней "
                          "(GPL-3.0-or-later). Программа распространяется без каких-либо гарантий.\n\n"
                          "Открытый дневник:\n%2")
        .arg(QStringLiteral(PLONAVIR_VERSION), diaryPath);
}

void showAbout(QWidget *window, const QString &diaryPath)
{
    // As QMessageBox::about, but plain text: a path may hold any characters.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("О программе"), aboutText(diaryPath), QMessageBox::Ok, window);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QIcon icon = window->windowIcon();
    // A window without an icon gives no pixmap, so the box stays iconless, as NoIcon asks.
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
    box.exec();
}

} // namespace

namespace Help {

void fillMenu(QMenu *menu, QWidget *window, const QString &diaryPath)
{
    QAction *guide = menu->addAction(QStringLiteral("&Как пользоваться"));
    guide->setObjectName(QStringLiteral("actionGuide"));
    MenuKeys::setKeys(guide, "F1", QKeySequence::HelpContents);
    QObject::connect(guide, &QAction::triggered, window, [window] { showGuide(window); });

    QAction *about = menu->addAction(QStringLiteral("&О программе"));
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, window, [window, diaryPath] { showAbout(window, diaryPath); });
}

} // namespace Help
