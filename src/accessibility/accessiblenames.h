#ifndef PLONAVIR_ACCESSIBLENAMES_H
#define PLONAVIR_ACCESSIBLENAMES_H

class Ui_MainWindow;

namespace AccessibleNames {

// What a screen reader says for each control of the window, in Russian:
// fields and pickers by what they hold, tables by their day, buttons with
// one label by their panel. The visible texts stay as they are.
void install(Ui_MainWindow &window);

} // namespace AccessibleNames

#endif
