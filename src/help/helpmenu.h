#ifndef PLONAVIR_HELPMENU_H
#define PLONAVIR_HELPMENU_H

class QMenu;
class QString;
class QWidget;

namespace Help {

// Fills the help menu: «Как пользоваться» (actionGuide, F1) opens the guide
// beside the window, «О программе» (actionAbout) names the program, its
// version, its licence and the diary file at diaryPath.
void fillMenu(QMenu *menu, QWidget *window, const QString &diaryPath);

} // namespace Help

#endif
