#ifndef PLONAVIR_LESSONSSYNC_H
#define PLONAVIR_LESSONSSYNC_H

#include "export/lessonscalendar.h"
#include "sync/lessonsplan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <functional>

class DiaryConnection;
class DavClient;
class LessonsWriter;
class QSqlQuery;

// Keeps the week of lessons in the calendar chosen for them, one way: the
// diary's week is written there, nothing there comes back. Lists the
// calendar, plans, then writes one request at a time, recording each answer
// as it comes, so that a step cut off anywhere is finished by the next one.
class LessonsSync : public QObject {
    Q_OBJECT

public:
    // Runs diary work on the sync's connection; the failure's sentence, or
    // an empty one.
    using DiaryWork = std::function<QString(const std::function<void(QSqlQuery &, const DiaryConnection &)> &)>;

    struct Outcome {
        int written = 0; // lessons created, replaced or removed there
        QString failure; // one sentence when the step failed
        QStringList skipped; // what could not be sent, each named once
    };

    // The requests go through client, the notes' own, with its login.
    LessonsSync(DiaryWork diary, DavClient *client, QObject *parent = nullptr);
    ~LessonsSync() override;

    // Ends at once, writing nothing, when no lessons calendar is chosen.
    void run(const QString &diaryPath, const QDateTime &now, const QTimeZone &zone);
    // Ends every request at once, reporting nothing.
    void cancel();
    bool isRunning() const { return running; }

Q_SIGNALS:
    void answered();
    void ended(const LessonsSync::Outcome &outcome);

private:
    Q_DISABLE_COPY(LessonsSync)

    bool readDiary(const QString &diaryPath, const QDateTime &now);
    void list();
    void next();
    void afterAnswer(
        const LessonsPlan::Action &action, bool ok, bool conflict, const QString &etag, const QString &failure);
    bool record(const QVector<SentLesson> &written, const QStringList &forgotten);
    void end(const QString &failure = QString(), const QStringList &skipped = {});

    DiaryWork diary;
    LessonsWriter *writer;
    bool running = false;
    QTimeZone zone;
    QUrl calendar; // with the login
    LessonsPlan::Input input;
    QHash<QString, LessonsCalendar::Lesson> lessons; // by UID
    QVector<LessonsPlan::Action> actions;
    int nextAction = 0;
    int pass = 0;
    bool conflicted = false;
    int written = 0;
};

Q_DECLARE_METATYPE(LessonsSync::Outcome)

#endif
