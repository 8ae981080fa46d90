/*
 * Copies a text character by character: CR, alone or before an LF, becomes one LF, and all other
 * control characters except LF and tab are dropped.
 */
#include "export/exporttext.h"

#include <QString>

namespace ExportText {

QString withPlainLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            // So "\r\n" gives one break and "\r\r" gives two.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

} // namespace ExportText
