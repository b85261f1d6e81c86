#pragma once

#include "Announcement.h"
#include "net/MediaDownload.h"

#include <QFuture>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace brivon {

// The product API's announcements and their local cache: "list.json" and one picture per
// announcement, "<id>-<imageVersion>.img", in a folder found on every use. Pictures come only
// from the API's own scheme, host and port, leave the free space the app's other downloads leave,
// and stay within a bound per list. One refresh runs at a time. Lives on the UI thread.
class AnnouncementsRepository {
public:
    // One list's pictures in all, far above any real list of home cards: past either figure the
    // rest are shown without a picture.
    static constexpr int maxListPictures = 50;
    static constexpr qint64 maxListPictureBytes = 64LL * 1024 * 1024;

    struct Timeouts {
        std::chrono::milliseconds list{8000};
        std::chrono::milliseconds picture{20000};
    };

    // An empty base leaves the service off: refresh brings nothing and asks nobody.
    AnnouncementsRepository(QUrl apiBase, std::function<QString()> folder, Timeouts timeouts);
    ~AnnouncementsRepository();

    // The last stored list, each with its picture when that file exists. Never fails.
    AnnouncementList cached() const;
    // Fetches the list for the language and platform, stores it and its pictures, and drops
    // pictures no longer named; none when anything failed. A refresh still running is superseded:
    // its transfers stop, it writes nothing more and gives none.
    QFuture<std::optional<AnnouncementList>> refresh(const QString& languageCode, const QString& platform);

    // The picture's address when it may be fetched: "/"-rooted, no "..", "\" or "//", and on the
    // API's scheme, host and port.
    std::optional<QUrl> pictureUrl(const QString& imageUrl) const;

private:
    struct Refresh;

    void fetchPictures(const std::shared_ptr<Refresh>& refresh);
    void pictureFetched(const std::shared_ptr<Refresh>& refresh, const QString& target, qint64 largest,
                        const MediaDownload::Outcome& outcome);
    void reachBound(Refresh& refresh);
    void finish(const std::shared_ptr<Refresh>& refresh);
    void end(Refresh& refresh, std::optional<AnnouncementList> result);
    void supersede(Refresh& refresh);

    QUrl apiBase_;
    std::function<QString()> folder_;
    Timeouts timeouts_;
    std::shared_ptr<Refresh> running_;
    // Owns every continuation, so none outlives the repository.
    QObject context_;
};

}  // namespace brivon
