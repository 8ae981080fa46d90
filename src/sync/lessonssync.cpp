/*
 * Drives one lessons step. run reads the chosen calendar, the bell times and the week from the
 * diary. list reads the kept records, lists the calendar and plans with LessonsPlan::make. next
 * sends the planned actions one at a time through LessonsWriter, and afterAnswer records each
 * success before moving on. Forget actions are recorded without any request. A 412 answer marks
 * the pass conflicted; when the actions run out, a conflicted pass lists and plans again, up to
 * PlanPasses listings in all. end reports once per run, guarded by running, while cancel stops
 * without reporting.
 */
#include "sync/lessonssync.h"

#include "export/notetoevent.h"
#include "storage/bellstore.h"
#include "storage/diarystore.h"
#include "storage/lessonsyncstate.h"
#include "sync/lessonswriter.h"
#include "sync/syncerrors.h"

#include <QDate>

namespace {

// A lesson changed there meanwhile is listed and planned again, a bounded
// number of times; what is still out of step waits for the next sync.
constexpr int PlanPasses = 3;

} // namespace

LessonsSync::LessonsSync(DiaryWork diary, DavClient *client, QObject *parent)
    : QObject(parent)
    , diary(std::move(diary))
    , writer(new LessonsWriter(client, this))
{
    // Registered so that ended can carry Outcome over queued connections.
    qRegisterMetaType<LessonsSync::Outcome>();
    connect(writer, &LessonsWriter::answered, this, &LessonsSync::answered);
}

LessonsSync::~LessonsSync()
{
    cancel();
}

void LessonsSync::run(const QString &diaryPath, const QDateTime &now, const QTimeZone &zone)
{
    // A new run first drops whatever the previous one still had in flight; the writer then ignores
    // those answers.
    cancel();
    running = true;
    this->zone = zone;
    pass = 0;
    written = 0;
    input = LessonsPlan::Input();
    // The planner deletes unrecorded items only when their names start with this prefix.
    input.uidPrefix = NoteToEvent::diaryKey(diaryPath) + QStringLiteral("-lesson-");
    std::optional<LessonsCalendarChoice> choice;
    BellTimes bells;
    QVector<LessonsCalendar::Lesson> week;
    const QString failure = diary([&](QSqlQuery &cursor, const DiaryConnection &connection) {
        choice = LessonSyncState(cursor, connection).calendar();
        DiaryStore store(cursor, connection);
        bells = store.bellTimes();
        week = LessonsCalendar::lessons(store, now.date(), zone);
    });
    if (!failure.isEmpty()) {
        end(failure);
        return;
    }
    // No lessons calendar chosen: the step ends with no failure and nothing written.
    if (!choice) {
        end();
        return;
    }
    // Nothing there is touched until the lessons have times: an empty week
    // would remove every lesson sent.
    if (bells.isEmpty()) {
        end(QString(), { SyncErrors::lessonsNeedBells() });
        return;
    }
    calendar = QUrl(choice->url);
    // Kept in fully encoded form, the same form LessonsWriter::list uses for its keys, so hrefs
    // compare as equal strings.
    input.calendarPath = QUrl(choice->url).path(QUrl::FullyEncoded);
    lessons.clear();
    for (const LessonsCalendar::Lesson &lesson : week) {
        lessons.insert(lesson.uid, lesson);
        input.wanted.append({ lesson.uid, lesson.key });
    }
    list();
}

void LessonsSync::list()
{
    ++pass;
    conflicted = false;
    const QString failure = diary([&](QSqlQuery &cursor, const DiaryConnection &connection) {
        // Re-read on every pass, because afterAnswer has recorded writes since the last one.
        input.kept = LessonSyncState(cursor, connection).sent();
    });
    if (!failure.isEmpty()) {
        end(failure);
        return;
    }
    writer->list(calendar, [this](const QHash<QString, QString> &listing, const QString &failure) {
        if (!failure.isEmpty()) {
            end(failure);
            return;
        }
        input.listing = listing;
        actions = LessonsPlan::make(input);
        nextAction = 0;
        next();
    });
}

void LessonsSync::next()
{
    using Kind = LessonsPlan::Action::Kind;
    // Forget actions at the current position are gathered and dropped in one diary call, with no
    // request.
    QStringList forgotten;
    while (nextAction < actions.size() && actions.at(nextAction).kind == Kind::Forget)
        forgotten.append(actions.at(nextAction++).href);
    if (!forgotten.isEmpty() && !record({}, forgotten))
        return;
    if (nextAction >= actions.size()) {
        // Example: a conflict on pass 3 ends the step without a failure; what is still out of step
        // waits for the next sync.
        if (conflicted && pass < PlanPasses)
            list();
        else
            end();
        return;
    }
    const LessonsPlan::Action action = actions.at(nextAction++);
    // A Delete answered 404 counts as done, since the item is already absent; for a put, a 404
    // stays a failure.
    const auto answered = [this, action](const LessonsWriter::Answer &answer) {
        afterAnswer(action, answer.ok || (action.kind == Kind::Delete && answer.gone), answer.conflict, answer.etag,
            answer.failure);
    };
    if (action.kind == Kind::Delete) {
        writer->remove(calendar, action.href, action.etag, answered);
        return;
    }
    // Create and Replace carry a wanted UID, which run put into lessons.
    const QByteArray data = LessonsCalendar::lessonData(lessons.value(action.uid), zone);
    // A Replace names the etag listed; a Create none, so nothing there is overwritten.
    writer->put(calendar, action.href, data, action.kind == Kind::Replace ? action.etag : QString(), answered);
}

void LessonsSync::afterAnswer(
    const LessonsPlan::Action &action, bool ok, bool conflict, const QString &etag, const QString &failure)
{
    // Answers that arrive after end or cancel change nothing.
    if (!running)
        return;
    if (ok) {
        ++written;
        const bool kept = action.kind != LessonsPlan::Action::Kind::Delete;
        // Recorded at once: a written lesson keeps the server's etag and its key, and a removed
        // one loses its record, so a step cut off later resumes from here.
        if (!record(
                kept ? QVector<SentLesson> { { action.uid, action.href, etag, action.key } } : QVector<SentLesson>(),
                kept ? QStringList() : QStringList { action.href }))
            return;
    } else if (conflict) {
        // A conflict leaves the record untouched and the plan goes on; the next listing shows the
        // new etag.
        conflicted = true;
    } else {
        end(failure.isEmpty() ? SyncErrors::nonsense() : failure);
        return;
    }
    next();
}

// Returns false after ending the step on a diary failure; callers must stop there.
bool LessonsSync::record(const QVector<SentLesson> &writtenLessons, const QStringList &forgotten)
{
    const QString failure = diary([&](QSqlQuery &cursor, const DiaryConnection &connection) {
        LessonSyncState(cursor, connection).record(writtenLessons, forgotten);
    });
    if (failure.isEmpty())
        return true;
    end(failure);
    return false;
}

void LessonsSync::end(const QString &failure, const QStringList &skipped)
{
    if (!running)
        return;
    running = false;
    // Pending answers are dropped so nothing follows the ended signal.
    writer->cancel();
    Outcome outcome;
    outcome.written = written;
    outcome.failure = failure;
    outcome.skipped = skipped;
    Q_EMIT ended(outcome);
}

void LessonsSync::cancel()
{
    running = false;
    writer->cancel();
}
