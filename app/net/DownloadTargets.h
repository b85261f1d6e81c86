#pragma once

#include <QString>

#include <functional>

class QObject;

namespace brivon {

// Which download writes each target file now. Files are shared by the whole process, so this is
// too: one download per target at a time, the others wait their turn in the order they asked, and
// none ever opens a ".part" that another is writing.
class DownloadTargets {
public:
    // The name under which a target is claimed: absolute, its folder's links followed.
    static QString keyOf(const QString& target);

    // True when `owner` may write the target now. Otherwise `turn` runs later on `owner`'s thread,
    // once the downloads before it have let go, unless `owner` has gone or let go first.
    static bool claim(const QString& key, QObject* owner, std::function<void()> turn);
    // Ends `owner`'s claim or its wait (nothing when it has neither); the next waiter's turn comes.
    static void release(const QString& key, QObject* owner);
};

}  // namespace brivon
