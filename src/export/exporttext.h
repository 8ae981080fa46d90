#ifndef PLONAVIR_EXPORTTEXT_H
#define PLONAVIR_EXPORTTEXT_H

class QString;

namespace ExportText {

// A stored text as an exported file can hold it: Windows and old Mac line
// ends become plain line breaks, and control characters other than line
// breaks and tabs, which neither iCalendar nor paper can show, are left out.
QString withPlainLineBreaks(const QString &text);

} // namespace ExportText

#endif
