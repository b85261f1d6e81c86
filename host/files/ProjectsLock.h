#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace brivon::host {

// One running instance per projects folder, whichever runtime folder or computer it runs from:
// a lock file beside the projects ("projects.lock" in the documents folder) naming the holder's
// process, computer and machine. A lock of this computer goes with its process. The holder
// renews the file's modification time every `refreshInterval`; a lock of another computer that
// has not been renewed for `staleAfter` was left by an instance that stopped, and is taken over.
class ProjectsLock : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshInterval{30};
    static constexpr std::chrono::minutes staleAfter{2};

    enum class Outcome {
        // This process holds the lock until it ends.
        held,
        // Another instance holds it: see holderComputer().
        heldElsewhere,
        // No lock could be made here (no documents folder, no permission, a full disk): the
        // process runs without one.
        unavailable,
    };

    // `documentsFolder` holds the projects folder; by default the user's documents folder.
    explicit ProjectsLock(QString documentsFolder = {}, QObject* parent = nullptr);

    // Takes the lock, waiting up to `wait` for an instance that is ending to let it go.
    Outcome acquire(std::chrono::milliseconds wait);
    // The computer name the holder wrote, after heldElsewhere.
    QString holderComputer() const { return holderComputer_; }
    // Whether that holder runs on this computer.
    bool holderIsHere() const { return holderIsHere_; }

    // Renews the lock's time, only while the file is still this process's; false otherwise.
    bool refresh();

    QString fileName() const { return lock_.fileName(); }

private:
    bool isOwn() const;

    QString folder_;
    QLockFile lock_;
    QTimer refresher_;
    QString holderComputer_;
    bool holderIsHere_ = false;
    bool lostTold_ = false;
};

}  // namespace brivon::host
