#ifndef PLONAVIR_SYNCRUNNER_H
#define PLONAVIR_SYNCRUNNER_H

#include "sync/syncplan.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QVector>

#include <deque>
#include <functional>

class DavClient;
class DavReply;
struct DavAnswer;
class SyncState;

// Carries out a plan: the diary's part at once, each note with its state
// row in one transaction; the server's part with requests, a bounded
// number at a time, recording what goes out before it goes and what came
// back after.
class SyncRunner : public QObject {
    Q_OBJECT

public:
    struct Counts {
        int sent = 0;
        int received = 0;
        int bothChanged = 0;
        bool conflicted = false; // a write met a change made there meanwhile
    };

    SyncRunner(DavClient *client, std::function<SyncState()> state,
        std::function<bool(const std::function<void()> &)> guarded, std::function<QUrl(const QString &path)> itemUrl,
        const QTimeZone &zone, QObject *parent = nullptr);
    ~SyncRunner() override;

    // The plan's diary actions and state rows; false when the diary failed.
    bool applyToDiary(const SyncPlan::Plan &plan);
    // The plan's requests; done() when the last one ended.
    void send(const SyncPlan::Plan &plan);
    // Ends every request at once, reporting nothing.
    void cancel();

    const Counts &counts() const { return done_; }
    // Events the server would not take, each named with its answer.
    const QStringList &refused() const { return refusedItems; }
    // What this run wrote there: each path with the ETag the server gave
    // (empty where it gave none), and the paths it removed.
    const QHash<QString, QString> &written() const { return writtenItems; }
    const QStringList &removed() const { return removedItems; }

Q_SIGNALS:
    // All requests ended; failure is empty when each succeeded or met a conflict.
    void sendingEnded(const QString &failure);
    // One request ended: the server is still answering.
    void answered();

private:
    Q_DISABLE_COPY(SyncRunner)

    void applyOne(SyncState &state, const SyncPlan::Action &action);
    std::optional<QByteArray> eventData(const SyncPlan::Action &action) const;
    std::optional<SyncItem> enqueueWrite(const SyncPlan::Action &action, bool retried);
    void sendWithFreshUid(SyncPlan::Action action);
    void takeBackIntent(const SyncPlan::Action &action);
    void refuse(const SyncPlan::Action &action, int response);
    void enqueue(std::function<DavReply *()> start);
    void pump();
    bool writeFailed(const DavAnswer &answer);
    void keep(const SyncItem &item);
    void forget(const QString &href);
    bool flush();
    void fail(const QString &sentence);

    DavClient *client;
    std::function<SyncState()> state;
    std::function<bool(const std::function<void()> &)> guarded;
    std::function<QUrl(const QString &path)> itemUrl;
    QTimeZone zone;
    Counts done_;
    QString failure;
    bool sending = false;
    std::deque<std::function<DavReply *()>> waiting;
    QVector<QPointer<DavReply>> inFlight;
    QVector<SyncItem> kept;
    QStringList forgotten;
    QStringList refusedItems;
    QHash<QString, QString> writtenItems;
    QStringList removedItems;
};

#endif
