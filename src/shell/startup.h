#ifndef PLONAVIR_STARTUP_H
#define PLONAVIR_STARTUP_H

class QCoreApplication;

namespace Startup {

// The toolkit's settings that must precede the application object: high-DPI
// scaling, with fractional factors (125 %, 150 %) kept as they are.
void prepareToolkit();

// Qt's own texts (file dialogs, context menus, standard buttons) in Russian,
// whatever the locale: the program speaks only Russian. Returns false when
// Qt's Russian translation is not installed; the texts then stay English.
bool speakRussian(QCoreApplication &app);

} // namespace Startup

#endif
