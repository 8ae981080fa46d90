#ifndef PLONAVIR_TABWALK_H
#define PLONAVIR_TABWALK_H

class Ui_MainWindow;

namespace TabWalk {

// The window's one Tab order. Tab and Shift+Tab walk the whole window in
// reading order: on the timetable the day panels, the editing panels, then
// «Предмет»; on the notes the list, then the panels. One press leaves every
// control: a table (the arrow keys still move between its cells), a note
// editor (Tab types no tab character) and a date editor (the arrow keys
// still move between its parts).
void install(Ui_MainWindow &window);

} // namespace TabWalk

#endif
