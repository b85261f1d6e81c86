/*
 * Keeps usage events and sessions in memory until an upload has carried them, and measures
 * foreground time. While activeSince_ is set the clock runs: accumulate moves the time since then
 * into the current session, and both pause and a change of place go through it first. For an
 * upload the owner takes nextBatch, builds the session records with sessionsOf and passes the same
 * batch to settle once it is done with.
 */
#include "UsageRecorder.h"

#include "RandomHexId.h"
#include "state/Chain.h"

#include <QDebug>
#include <QJsonValue>

#include <algorithm>
#include <set>

namespace brivon {

namespace {

const QString sessionIdKey = QStringLiteral("sessionId");

}  // namespace

// The gap in the 4xx range is 401 and 403: after these, as after a 500, the batch stays queued.
bool isSettledUploadStatus(int status) {
    return (status >= 200 && status <= 299) || status == 400 || status == 402 || (status >= 404 && status <= 499);
}

// Only the pointer `tag` is captured, so its text must live until the answer arrives, as a string
// literal does.
QFuture<bool> uploadSettled(const QFuture<HttpAnswer>& answer, QObject* context, const char* tag) {
    return state::then(answer, context, [tag](QFuture<HttpAnswer> done) {
        try {
            // result() rethrows what the exchange failed with, which the handler turns into false
            // instead of a failed future.
            return isSettledUploadStatus(done.result().status);
        } catch (const std::exception& error) {
            qDebug().noquote() << tag << "envio adiado:" << error.what();
            return false;
        }
    });
}

// The pointer goes into the vector, so it must not be kept across anything that adds or removes
// sessions.
UsageSession* UsageRecorder::session(const QString& id) {
    for (UsageSession& s : sessions_)
        if (s.id == id) return &s;
    return nullptr;
}

void UsageRecorder::enterPlace(const QString& place, const QDateTime& now) {
    accumulate(now);
    place_ = place;
}

void UsageRecorder::openSession(const QDateTime& now) {
    UsageSession opened{.id = randomHexId(), .startedAt = now, .endedAt = now, .durationMs = 0, .placeMs = {}, .changed = true};
    // The id is copied before the move below empties `opened`.
    current_ = opened.id;
    sessions_.push_back(std::move(opened));
}

void UsageRecorder::markCurrentChanged() {
    if (current_)
        if (UsageSession* s = session(*current_)) s->changed = true;
}

void UsageRecorder::accumulate(const QDateTime& now) {
    if (!current_ || !activeSince_) return;
    const qint64 elapsed = activeSince_->msecsTo(now);
    if (elapsed > 0)
        if (UsageSession* s = session(*current_)) {
            s->durationMs += elapsed;
            s->addPlaceTime(place_, elapsed);
            s->endedAt = now;
            s->changed = true;
        }
    // The clock moves on even if nothing was counted: when the time is set back from 10:00 to
    // 9:50, counting goes on from 9:50.
    activeSince_ = now;
}

void UsageRecorder::resume(const QDateTime& now, bool mayOpen) {
    if (activeSince_) return;
    const qint64 background = pausedAt_ ? pausedAt_->msecsTo(now) : 0;
    // With `mayOpen` false the previous session goes on even after a long absence, and without a
    // session the clock runs but accumulate counts nothing.
    if ((!current_ || background > sessionGapMs) && mayOpen) openSession(now);
    pausedAt_.reset();
    activeSince_ = now;
}

bool UsageRecorder::pause(const QDateTime& now) {
    if (!activeSince_) return false;
    accumulate(now);
    activeSince_.reset();
    pausedAt_ = now;
    return true;
}

void UsageRecorder::follow(bool enabled, bool started, const QDateTime& now) {
    if (!enabled) {
        clear();
    } else if (started && !current_) {
        openSession(now);
        // Restarted here because activeSince_ may date from before this session, and that time
        // would be counted in it.
        activeSince_ = now;
    }
}

void UsageRecorder::append(QJsonObject record, bool capped) {
    events_.push_back(std::move(record));
    // Records go from the front, where settle removes a sent batch by count, so `capped` has to be
    // false while a batch is under way.
    if (capped)
        while (events_.size() > static_cast<std::size_t>(queueCap)) events_.pop_front();
}

void UsageRecorder::clear() {
    events_.clear();
    sessions_.clear();
    current_.reset();
    // Batches taken earlier keep the old number, so settle will not erase events queued after the
    // clearing.
    ++generation_;
}

QJsonObject UsageRecorder::toJson() const {
    QJsonArray events;
    for (const QJsonObject& e : events_) events.append(e);
    QJsonArray sessions;
    for (const UsageSession& s : sessions_) sessions.append(s.toJson(placeKey_));
    return {{QStringLiteral("events"), events}, {QStringLiteral("sessions"), sessions}};
}

void UsageRecorder::load(const QJsonObject& stored) {
    try {
        for (const QJsonValue& event : stored.value(QStringLiteral("events")).toArray()) {
            if (!event.isObject()) return;
            events_.push_back(event.toObject());
        }
        for (const QJsonValue& value : stored.value(QStringLiteral("sessions")).toArray()) {
            if (!value.isObject()) return;
            UsageSession loaded = UsageSession::fromJson(value.toObject(), placeKey_);
            // The flag is not stored, so a restored session counts as not yet uploaded.
            loaded.changed = true;
            if (UsageSession* existing = session(loaded.id))
                *existing = std::move(loaded);
            else
                sessions_.push_back(std::move(loaded));
        }
    } catch (const std::exception&) {
        // What was read before the fault stays.
    }
}

UsageRecorder::Batch UsageRecorder::nextBatch() const {
    Batch batch;
    batch.generation = generation_;
    std::set<QString> referenced;
    const std::size_t count = std::min<std::size_t>(events_.size(), batchSize);
    for (std::size_t i = 0; i < count; ++i) {
        batch.events.append(events_[i]);
        referenced.insert(events_[i].value(sessionIdKey).toString());
    }
    for (const UsageSession& s : sessions_)
        if (s.changed || referenced.count(s.id)) batch.sessionIds.push_back(s.id);
    return batch;
}

QJsonArray UsageRecorder::sessionsOf(const Batch& batch, const QJsonObject& device) const {
    QJsonArray sessions;
    for (const QString& id : batch.sessionIds)
        for (const UsageSession& s : sessions_)
            if (s.id == id) {
                QJsonObject json = s.toJson(placeKey_);
                if (!device.isEmpty()) json.insert(QStringLiteral("device"), device);
                sessions.append(json);
            }
    return sessions;
}

void UsageRecorder::settle(const Batch& batch) {
    if (batch.generation == generation_) {
        // Newer events sit behind the batch: with 620 queued and 500 sent, the last 120 remain.
        const std::size_t sent = std::min<std::size_t>(events_.size(), batch.events.size());
        events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    for (const QString& id : batch.sessionIds)
        if (UsageSession* s = session(id)) s->changed = false;
    std::set<QString> referenced;
    for (const QJsonObject& e : events_) referenced.insert(e.value(sessionIdKey).toString());
    // The current session stays even when unchanged, since accumulate still adds to it.
    std::erase_if(sessions_, [&](const UsageSession& s) {
        return s.id != current_ && !s.changed && !referenced.count(s.id);
    });
}

}  // namespace brivon
