/*
 * Sorts notes by their stored date-time to the minute, then by text in code point order, with a
 * stable sort so that ties keep the database's order.
 */
#include "noteorder.h"

#include "notetimestamp.h"

#include <algorithm>

namespace {

// Maps a UTF-16 unit so that unit order equals code point order: surrogates
// (U+D800..U+DFFF) encode code points above U+FFFF and must sort after
// U+E000..U+FFFF.
inline ushort codePointRank(ushort unit)
{
    // Units U+E000..U+FFFF move down by 0x800 to 0xD800..0xF7FF, and surrogates move up by 0x2000
    // to 0xF800..0xFFFF, so U+FFFF ranks below every surrogate.
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

} // namespace

int compareCodePoints(const QString &a, const QString &b)
{
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    const int common = std::min(a.size(), b.size());
    const auto mismatch = std::mismatch(pa, pa + common, pb);
    // Only the first differing unit decides; after an equal prefix the shorter text comes first.
    if (mismatch.first != pa + common) {
        const ushort ra = codePointRank(mismatch.first->unicode());
        const ushort rb = codePointRank(mismatch.second->unicode());
        return ra < rb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void arrangeNotes(QVector<Note> &notes)
{
    for (Note &note : notes) {
        note.when = NoteTimestamp::parseWallClock(note.date);
        // Seconds are dropped: 08:05 on a day gives that day's Julian number times 1440, plus 485.
        note.minuteKey
            = note.when.date().toJulianDay() * 1440 + note.when.time().hour() * 60 + note.when.time().minute();
    }

    std::stable_sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) {
        if (a.minuteKey != b.minuteKey)
            return a.minuteKey < b.minuteKey;
        return compareCodePoints(a.text, b.text) < 0;
    });
}
