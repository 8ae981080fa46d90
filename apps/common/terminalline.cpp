/*
 * Escapes one string for a terminal, character by character, keeping everything else unchanged.
 */
#include "terminalline.h"

QString terminalSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        // Unicode control characters lie in 0x00–0x1F and 0x7F–0x9F, so two lowercase hex digits
        // always suffice: ESC becomes \x1b.
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (bidi || code == 0x2028 || code == 0x2029)
            out += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
