#ifndef PLONAVIR_EVENTTONOTE_H
#define PLONAVIR_EVENTTONOTE_H

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// A server item read as the diary would hold it.
namespace EventToNote {

// The largest item and the longest text the diary takes from a server.
constexpr int MaxItemBytes = 1024 * 1024;
constexpr int MaxTextChars = 100000;

struct Reading {
    enum Kind {
        Note, // one plain event, timed or all-day: becomes a note
        Foreign, // recurring, or no event at all (a task, a journal): left alone and named
        Unholdable, // what the diary cannot hold: left alone and named, with reason
    };
    Kind kind = Unholdable;
    QString reason; // for Foreign and Unholdable, one Russian phrase
    bool allDay = false; // a note at 00:00 of the event's first day
    QString uid;
    QString summary;
    QString description;
    QString date; // the stored timestamp: the start on this computer's clock
    int day = 0;
    QString text;
};

Reading read(const QByteArray &data, const QTimeZone &zone);

// The event's title and description exactly as the item holds them: the
// calendar library trims both, and a note keeps its spaces.
struct Texts {
    QString summary;
    QString description;
};
Texts exactTexts(const QByteArray &data);

// The note's text from an event's title and description: a description
// that begins with the title is the whole text, otherwise title, line
// break, description.
QString noteText(const QString &summary, const QString &description);

// text with its first line that holds anything replaced by line.
QString withFirstLine(const QString &text, const QString &line);

// How a skipped item is named in the report.
QString itemName(const Reading &reading, const QString &href);

} // namespace EventToNote

#endif
