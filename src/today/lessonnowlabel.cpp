#include "today/lessonnowlabel.h"

#include "storage/bellstore.h"
#include "storage/diarystore.h"
#include "today/lessonnowtext.h"

#include <QTextDocument>
#include <QTimer>

namespace {

QVector<QStringList> readWeek(DiaryStore &diary)
{
    QVector<QStringList> week;
    for (const DaySlots &day : diary.timetableRows())
        week.append(diary.slotNames(day));
    return week;
}

} // namespace

LessonNowLabel::LessonNowLabel(StoreAccess store, Now now, QWidget *parent)
    : QLabel(parent)
    , store(std::move(store))
    , now(now)
    , minute(new QTimer(this))
{
    setObjectName(QStringLiteral("lessonNow"));
    setTextFormat(Qt::PlainText);
    // Room on the sides only, so that the menu bar keeps its height.
    setContentsMargins(6, 0, 6, 0);
    minute->setObjectName(QStringLiteral("lessonNowTimer"));
    minute->setSingleShot(true);
    connect(minute, &QTimer::timeout, this, &LessonNowLabel::refresh);
    hide();
    refresh();
}

void LessonNowLabel::refresh()
{
    const QDateTime when = now();
    QString text;
    QStringList tip;
    try {
        DiaryStore diary = store();
        const BellTimes bells = diary.bellTimes();
        // A diary without bell times is only asked that, once a minute.
        if (!bells.isEmpty()) {
            const QVector<QStringList> week = readWeek(diary);
            text = LessonNowText::line(week, bells, when);
            if (!text.isEmpty()) {
                QVector<Note> notes = diary.notesForList();
                arrangeNotes(notes);
                tip = LessonNowText::tip(week, bells, notes, when);
            }
        }
    } catch (const std::exception &) {
        // Nothing to say about a diary that cannot be read; the window's
        // own refreshes report it.
        text.clear();
    }
    setText(text);
    // Note texts are plain text, never markup.
    setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal));
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    waitForNextMinute(when);
}

void LessonNowLabel::waitForNextMinute(const QDateTime &from)
{
    const QTime time = from.time();
    const int intoMinute = time.isValid() ? time.second() * 1000 + time.msec() : 0;
    // A little past the minute, so that the new minute is the one read.
    minute->start(60 * 1000 - intoMinute + 100);
}
