#pragma once

#include "media/FileOps.h"

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace brivon {

// The folder a new project is made in before it appears under "projects/":
// "<media root>/.brivon-import-<id>", private to the user (0700) and locked while it is in use.
// The project is made whole in its "project" folder, document included, and goes to
// "projects/<id>" by one rename; what an import brings for the library and the collections
// waits in "shared". A deleted project leaves the list the other way, by one rename into the
// "project" folder (take). The folder goes with this object, however the work ends; what a killed
// process left is removed by removeAbandoned(), and the project list never reads it.
class ProjectStaging {
public:
    // The name every staging folder starts with; nothing else of the app carries it.
    static inline const QString marker = QStringLiteral(".brivon-import-");
    // How long a hurried removal goes on: a quit does not wait for thousands of files to go.
    static constexpr std::chrono::milliseconds hurriedRemoval{2000};

    // Creates and locks the folder; FileError when it cannot. Once `hurried` says so (the app
    // quits), before or during remove(), the removal stops `hurriedFor` later.
    ProjectStaging(const QString& root, const QString& id, std::function<bool()> hurried = {},
                   std::chrono::milliseconds hurriedFor = hurriedRemoval);
    ~ProjectStaging();
    ProjectStaging(const ProjectStaging&) = delete;
    ProjectStaging& operator=(const ProjectStaging&) = delete;

    const QString& path() const { return path_; }
    QString projectFolder() const { return path_ + QStringLiteral("/project"); }
    QString sharedFolder() const { return path_ + QStringLiteral("/shared"); }

    // Syncs the project's folders and renames it to "<projects>/<id>", never over an entry that
    // is there; FileError when it cannot.
    void place(const QString& projects) const;
    // Moves `folder` (a project folder, on the disk of this one) into the project folder by one
    // rename, and brings the rename to the disk before anything in it is deleted. False, and
    // nothing moves, when the folder is on another disk; true when it is gone already; FileError
    // when the system refuses.
    bool take(const QString& folder) const;
    // Deletes the folder with what is left in it and lets go of it; once. False when it stopped
    // at its deadline (hurried, or the one given): what is left then goes with the next
    // removeAbandoned().
    bool remove();
    bool remove(QDeadlineTimer deadline);
    // Why remove() left something: the first removal the system refused (its kind and the
    // entry's name); none when all went, or when it stopped at its deadline before any refusal.
    const std::optional<FileError>& refused() const { return refused_; }

    // Deletes every staging folder under the root that no running work holds (one whose lock
    // cannot be taken stays), until `stop` says so; how many went. Links are never followed.
    static int removeAbandoned(const QString& root, const std::function<bool()>& stop = {});

private:
    QString id_;
    QString path_;
    std::function<bool()> hurried_;
    std::chrono::milliseconds hurriedFor_;
    int lock_ = -1;
    std::optional<FileError> refused_;
};

}  // namespace brivon
