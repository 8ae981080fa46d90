#ifndef PLONAVIR_LESSONSPLAN_H
#define PLONAVIR_LESSONSPLAN_H

#include "storage/lessonsyncstate.h"

#include <QHash>
#include <QString>
#include <QVector>

// The lessons calendar is kept one way: the diary's week is the source. What
// to send is decided here from what the diary wants, what was last sent and
// what the calendar lists; no request, no SQL. Only items named as the diary
// names its lessons are ever written or deleted.
namespace LessonsPlan {

struct Wanted {
    QString uid;
    QString key; // what the lesson means; a new key is a changed lesson
};

// A lesson as the last sync sent it; its etag is the write's answer, empty
// when the server gave none.
using Kept = SentLesson;

struct Input {
    QString calendarPath; // the calendar's path, as its items' hrefs begin
    QString uidPrefix; // the start of every lesson's UID from this diary
    QVector<Wanted> wanted;
    QVector<Kept> kept;
    QHash<QString, QString> listing; // href -> ETag, every item of the calendar
};

struct Action {
    enum class Kind {
        Create, // If-None-Match: *
        Replace, // If-Match: etag
        Delete, // If-Match: etag
        Forget, // gone from the server already: only the record goes
    };
    Kind kind;
    QString uid;
    QString href;
    QString etag;
    QString key;
};

// The href a lesson is first written under.
QString hrefFor(const QString &calendarPath, const QString &uid);
// In order of href, so that a plan never depends on a hash's order.
QVector<Action> make(const Input &input);

} // namespace LessonsPlan

#endif
