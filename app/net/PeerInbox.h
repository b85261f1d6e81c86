#pragma once

#include "Peer.h"
#include "model/Json.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace brivon {

// Paired peers' text messages, handed on in each peer's order on the main thread. A large one is
// read on a worker thread while the event loop goes on; what the same peer sends after it waits.
class PeerInbox : public QObject {
    Q_OBJECT

public:
    // Turns a text into a message (none: not one); may run on a worker thread, so it uses nothing
    // but its argument.
    using Reader = std::function<std::optional<Json>(const QString&)>;
    using Deliver = std::function<void(const PeerPtr&, std::optional<Json>)>;

    // Texts longer than this are read on a worker thread.
    static constexpr qsizetype largeChars = 256 * 1024;

    explicit PeerInbox(Deliver deliver, QObject* parent = nullptr);

    void setReader(Reader reader) { reader_ = std::move(reader); }
    void receive(const PeerPtr& peer, const QString& text);
    // Drops what the peer sent that was not handed on yet.
    void forget(const PeerPtr& peer) { waiting_.erase(peer); }
    void clear() { waiting_.clear(); }
    // Messages being read on a worker thread and not handed on yet.
    int reading() const { return reading_; }

private:
    struct Slot {
        std::optional<Json> message;
        bool ready = false;
    };

    void handOn(const PeerPtr& peer);

    Deliver deliver_;
    Reader reader_;
    std::map<PeerPtr, std::deque<std::shared_ptr<Slot>>> waiting_;
    int reading_ = 0;
};

}  // namespace brivon
