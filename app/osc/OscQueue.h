#pragma once

#include "OscMessage.h"
#include "OscTarget.h"

#include <QHash>
#include <QString>

#include <deque>
#include <vector>

namespace brivon {

// Received commands waiting to run, in order. A value for a target replaces the value queued for
// it since the last transport or cue command, unless a command without a value for that target
// came between; everything else is kept.
class OscQueue {
public:
    void push(OscMessage message, const OscTarget& target);
    // Up to `count` commands from the front, in order.
    std::vector<OscMessage> take(std::size_t count);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();

private:
    struct Entry {
        OscMessage message;
        QString key;
    };

    std::deque<Entry> entries_;
    // How many entries were ever taken: the front's number.
    quint64 taken_ = 0;
    // Key → the number of the queued value a new value for it replaces.
    QHash<QString, quint64> replaceable_;
};

}  // namespace brivon
