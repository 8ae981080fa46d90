#ifndef PLONAVIR_LESSONSYNCSTATE_H
#define PLONAVIR_LESSONSYNCSTATE_H

#include "statementrunner.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class DiaryConnection;
class QSqlQuery;

// The calendar the week of lessons is kept in, beside the notes' one.
struct LessonsCalendarChoice {
    QString url;
    QString name;
};

// A lesson as the last sync wrote it there.
struct SentLesson {
    QString uid;
    QString href;
    QString etag;
    QString key;
};

// Every statement of the lessons calendar on the diary file, in tables of
// their own (sync_lessons_calendar, sync_lessons) made when a calendar is
// first chosen and dropped when none is. Each call is one transaction.
class LessonSyncState : private StatementRunner {
public:
    LessonSyncState(QSqlQuery &cursor, const DiaryConnection &connection);

    std::optional<LessonsCalendarChoice> calendar();
    // Another calendar forgets what was sent to the earlier one; an empty
    // url chooses none.
    void choose(const LessonsCalendarChoice &choice);
    QVector<SentLesson> sent();
    void record(const QVector<SentLesson> &written, const QStringList &forgottenHrefs);

private:
    bool exists();
    void drop();
};

#endif
