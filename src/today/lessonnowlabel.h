#ifndef PLONAVIR_LESSONNOWLABEL_H
#define PLONAVIR_LESSONNOWLABEL_H

#include <QDateTime>
#include <QLabel>

#include <functional>

class DiaryStore;
class QTimer;

// lessonNow, the menu bar's word on the school day: the lesson under way or
// the next one, today's lessons and notes in its tooltip. It reads the
// diary again at each minute and whenever told; hidden while it has nothing
// to say (no bell times, Sunday, after school, a diary it cannot read).
class LessonNowLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(LessonNowLabel)

public:
    using StoreAccess = std::function<DiaryStore()>;
    using Now = QDateTime (*)();

    LessonNowLabel(StoreAccess store, Now now, QWidget *parent);

    void refresh();

private:
    void waitForNextMinute(const QDateTime &from);

    StoreAccess store;
    Now now;
    QTimer *minute;
};

#endif
