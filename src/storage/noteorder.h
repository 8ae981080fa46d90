#ifndef PLONAVIR_NOTEORDER_H
#define PLONAVIR_NOTEORDER_H

#include <QDateTime>
#include <QString>
#include <QVector>

// One row of the notes table, as far as the statement that read it fetched.
struct Note {
    qint64 id = 0;
    QString date; // stored note timestamp
    int day = 0; // stored weekday index
    QString text;
    QDateTime when; // parsed from date: the stored wall-clock fields, in UTC form
    qint64 minuteKey = 0; // when, in whole minutes, for ordering
};

// Unicode code point order (the order of the texts' UTF-8 bytes), which
// differs from QString's UTF-16 order for characters beyond U+FFFF.
int compareCodePoints(const QString &a, const QString &b);

// Parses every note's date and puts the notes in the order every list of
// notes uses: date-time, then text, then the order the database gave.
// Throws StorageError when a date is no note timestamp.
void arrangeNotes(QVector<Note> &notes);

#endif
