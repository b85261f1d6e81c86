/*
 * Hands out one writer per target file across the process, from a table guarded by a mutex. claim
 * either grants the file at once or queues the caller's turn; release passes the file to the
 * longest waiter or drops the entry. Owners are kept as raw pointers, so each must release before
 * it is destroyed.
 */
#include "DownloadTargets.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <deque>
#include <optional>
#include <utility>

namespace brivon {

namespace {

struct TargetTurns {
    struct Waiter {
        QObject* owner;
        std::function<void()> turn;
    };
    // Null only in an entry that claim has just created; release erases an entry rather than leave
    // it without a writer.
    QObject* writer = nullptr;
    std::deque<Waiter> waiting;
};

struct ClaimedTargets {
    QMutex mutex;
    QHash<QString, TargetTurns> byKey;
};

ClaimedTargets& claimedTargets() {
    static ClaimedTargets targets;
    return targets;
}

}  // namespace

QString DownloadTargets::keyOf(const QString& target) {
    const QFileInfo file(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    // Only the folder's links are followed: with /a/link pointing to /b, /a/link/x.mp4 gives
    // /b/x.mp4. A folder that does not exist yet has no canonical path, so its absolute one is
    // used.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

bool DownloadTargets::claim(const QString& key, QObject* owner, std::function<void()> turn) {
    ClaimedTargets& targets = claimedTargets();
    QMutexLocker lock(&targets.mutex);
    TargetTurns& turns = targets.byKey[key];
    if (!turns.writer) {
        turns.writer = owner;
        return true;
    }
    turns.waiting.push_back({owner, std::move(turn)});
    return false;
}

void DownloadTargets::release(const QString& key, QObject* owner) {
    ClaimedTargets& targets = claimedTargets();
    std::optional<TargetTurns::Waiter> next;
    {
        QMutexLocker lock(&targets.mutex);
        const auto found = targets.byKey.find(key);
        if (found == targets.byKey.end()) return;
        TargetTurns& turns = found.value();
        // The owner is not writing, so it only leaves the queue and the present writer keeps the
        // file.
        if (turns.writer != owner) {
            std::erase_if(turns.waiting, [owner](const TargetTurns::Waiter& waiter) { return waiter.owner == owner; });
            return;
        }
        if (turns.waiting.empty()) {
            targets.byKey.erase(found);
            return;
        }
        next = std::move(turns.waiting.front());
        turns.waiting.pop_front();
        // The file changes hands under the lock, so no new claim can slip in before the waiter's
        // turn runs.
        turns.writer = next->owner;
    }
    // Queued: the one letting go may be inside its own teardown; a gone owner drops the call.
    QMetaObject::invokeMethod(next->owner, std::move(next->turn), Qt::QueuedConnection);
}

}  // namespace brivon
