#ifndef PLONAVIR_TABWALK_H
#define PLONAVIR_TABWALK_H

class Ui_MainWindow;

namespace TabWalk {

// Tab and Shift+Tab walk the whole window in reading order and leave every
// table at once (the arrow keys still move between its cells): on the
// timetable the day panels, the editing panels, then «Предмет»; on the
// notes the list, then the panels.
void install(Ui_MainWindow &window);

} // namespace TabWalk

#endif
