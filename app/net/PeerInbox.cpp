/*
 * Keeps each peer's messages in order although some are read on another thread. receive() delivers
 * a small text at once if nothing waits; otherwise it queues a slot, which handOn() delivers once
 * it is ready and at the front.
 */
#include "PeerInbox.h"

#include "NetMsg.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QtConcurrent>

namespace brivon {

namespace {

// A reader that throws gives none, which is still delivered in its turn.
std::optional<Json> readSafely(const PeerInbox::Reader& reader, const QString& text) {
    try {
        return reader(text);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[station] mensagem ilegível:" << error.what();
        return std::nullopt;
    }
}

}  // namespace

PeerInbox::PeerInbox(Deliver deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), reader_([](const QString& text) { return NetMsg::decode(text); }) {}

void PeerInbox::receive(const PeerPtr& peer, const QString& text) {
    const bool large = text.size() > largeChars;
    const auto found = waiting_.find(peer);
    if (!large && found == waiting_.end()) return deliver_(peer, readSafely(reader_, text));

    auto slot = std::make_shared<Slot>();
    waiting_[peer].push_back(slot);
    if (!large) {
        // Read now but not delivered: a larger text ahead of it is still being read.
        slot->message = readSafely(reader_, text);
        slot->ready = true;
        return;
    }
    ++reading_;
    QFuture<std::optional<Json>> read = QtConcurrent::run([reader = reader_, text] { return readSafely(reader, text); });
    // The shared slot outlives forget(); its result then reaches nobody, as the queue no longer
    // holds it.
    state::whenFinished(read, this, [this, peer, slot](QFuture<std::optional<Json>> done) {
        --reading_;
        slot->message = done.result();
        slot->ready = true;
        handOn(peer);
    });
}

void PeerInbox::handOn(const PeerPtr& peer) {
    // Handing a message on may drop the peer (and its queue) or bring new messages.
    while (true) {
        const auto found = waiting_.find(peer);
        if (found == waiting_.end()) return;
        if (found->second.empty()) {
            waiting_.erase(found);
            return;
        }
        if (!found->second.front()->ready) return;
        const std::shared_ptr<Slot> slot = found->second.front();
        // Taken out before delivery, because deliver_ may change or erase this queue.
        found->second.pop_front();
        if (found->second.empty()) waiting_.erase(found);
        deliver_(peer, std::move(slot->message));
    }
}

}  // namespace brivon
