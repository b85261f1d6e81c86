#pragma once

#include "UsageSession.h"
#include "platform/HttpRequest.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QObject;

namespace brivon {

// An upload answered with this status is done with: accepted (2xx) or refused for good (400, 402,
// 404..499). Anything else leaves the batch queued for a later try.
bool isSettledUploadStatus(int status);
// Whether the upload's answer settles its batch; an exchange that failed leaves it queued and is
// logged under `tag`.
QFuture<bool> uploadSettled(const QFuture<HttpAnswer>& answer, QObject* context, const char* tag);

// The queue and sessions of usage statistics, shared by the app's statistics and the platform's:
// queued event records, sessions in opening order with the current one, the foreground clock
// and the place (area or screen) the time counts for. The owner decides when and where it is
// stored and sent.
class UsageRecorder {
public:
    static constexpr int queueCap = 5000;
    static constexpr int batchSize = 500;
    // How often the owners upload, and how long one upload may take.
    static constexpr int flushIntervalMs = 120'000;
    static constexpr int uploadTimeoutMs = 20'000;
    // Strictly longer in the background starts a new session.
    static constexpr qint64 sessionGapMs = 30 * 60 * 1000;

    struct Batch {
        QJsonArray events;
        std::vector<QString> sessionIds;
        int generation = 0;
        bool isEmpty() const { return events.isEmpty() && sessionIds.empty(); }
    };

    UsageRecorder(QString placeKey, QString firstPlace) : placeKey_(std::move(placeKey)), place_(std::move(firstPlace)) {}

    const QString& place() const { return place_; }
    // The time so far is counted for the place being left.
    void enterPlace(const QString& place, const QDateTime& now);
    std::optional<QString> currentSessionId() const { return current_; }
    void setActiveSince(const QDateTime& now) { activeSince_ = now; }

    void openSession(const QDateTime& now);
    // Something other than time was added to the current session.
    void markCurrentChanged();
    void accumulate(const QDateTime& now);
    // Back to the foreground, unless already there; a new session (when `mayOpen`) after a long
    // absence or without one.
    void resume(const QDateTime& now, bool mayOpen);
    // False when it was not in the foreground.
    bool pause(const QDateTime& now);
    // Switched off: everything is forgotten. Switched on once started: a session opens when none
    // is current.
    void follow(bool enabled, bool started, const QDateTime& now);

    // Appends a record; outside a flush the oldest go so that at most queueCap remain.
    void append(QJsonObject record, bool capped);
    // Forgets every event and session.
    void clear();
    int queued() const { return static_cast<int>(events_.size()); }
    const std::deque<QJsonObject>& events() const { return events_; }
    const std::vector<UsageSession>& sessions() const { return sessions_; }

    // {"events": [...], "sessions": [...]}, sessions without a device.
    QJsonObject toJson() const;
    // Appends what can be read; stops silently at the first element that cannot.
    void load(const QJsonObject& stored);

    // The first events up to batchSize and the sessions that are changed or referenced by them.
    Batch nextBatch() const;
    // The batch's sessions with `device` when it is not empty.
    QJsonArray sessionsOf(const Batch& batch, const QJsonObject& device) const;
    // After a delivered batch: its events leave the queue (unless cleared meanwhile), its
    // sessions are unchanged, and sessions nothing refers to any more are forgotten.
    void settle(const Batch& batch);

private:
    UsageSession* session(const QString& id);

    QString placeKey_;
    QString place_;
    std::deque<QJsonObject> events_;
    std::vector<UsageSession> sessions_;
    std::optional<QString> current_;
    std::optional<QDateTime> activeSince_;
    std::optional<QDateTime> pausedAt_;
    int generation_ = 0;
};

}  // namespace brivon
