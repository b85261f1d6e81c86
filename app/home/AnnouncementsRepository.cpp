/*
 * Fetches the announcement list as JSON, downloads its pictures one at a time into a folder and
 * stores both for cached() to read back. refresh() puts the progress in a Refresh record, held by
 * running_ and by the continuations. Control goes from the list's answer to fetchPictures, which
 * leaves at each download and is entered again from pictureFetched, until finish writes the list
 * and removes old pictures. The ways out pass through end, which answers the promise once, and
 * later callbacks stop when they see the ended flag. A refresh that fails before the list is
 * written leaves the stored list as it was.
 */
#include "AnnouncementsRepository.h"

#include "media/BackgroundTask.h"
#include "media/FileOps.h"
#include "net/MediaDownload.h"
#include "platform/HttpExchange.h"
#include "state/WhenFinished.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

// Bounds the network answer and the stored file alike.
constexpr qint64 maxListBytes = 4 * 1024 * 1024;
constexpr qint64 maxPictureBytes = 32 * 1024 * 1024;

QString listFileIn(const QString& folder) { return folder + QStringLiteral("/list.json"); }

// All or nothing: one element that is not an object rejects the whole list. The errors are thrown,
// and both callers catch them, log them and go on without a list.
AnnouncementList parseAnnouncements(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) throw AnnouncementFormatError(error.errorString().toStdString());
    if (!document.isArray()) throw AnnouncementFormatError("[avisos] a lista não é um array JSON");
    AnnouncementList list;
    for (const QJsonValue& entry : document.array()) {
        if (!entry.isObject()) throw AnnouncementFormatError("[avisos] elemento da lista não é um objeto");
        list.push_back(Announcement::fromJson(entry.toObject()));
    }
    return list;
}

// Each announcement with its picture in the folder, when that file exists.
void attachPictures(AnnouncementList& list, const QString& folder) {
    for (Announcement& announcement : list) {
        const std::optional<QString> name = announcement.imageFileName();
        const QString picture = name ? folder + u'/' + *name : QString();
        announcement = announcement.withImage(name && QFileInfo(picture).isFile() ? std::optional(picture) : std::nullopt);
    }
}

}  // namespace

// The state of one refresh. The continuations share its ownership, so it stays valid after
// running_ has moved on to a newer one.
struct AnnouncementsRepository::Refresh {
    QPromise<std::optional<AnnouncementList>> promise;
    QFuture<HttpAnswer> listAnswer;
    QPointer<MediaDownload> picture;
    QString folder;
    AnnouncementList list;
    // The pictures this list keeps, and what they take.
    QSet<QString> targets;
    qint64 targetBytes = 0;
    // Index of the announcement in hand. It stays put while its picture downloads; pictureFetched
    // moves it on.
    std::size_t next = 0;
    // Past the list's bound: the rest get no picture.
    bool bounded = false;
    // Set once, by end. After that no callback may touch the list, the folder or the promise.
    bool ended = false;
};

// Safe to call twice: the second call returns at once. The flag is set and running_ let go before
// the promise is told, so code that answers by calling refresh() finds nothing running. running_
// is cleared only while it holds this very refresh, so a newer one is not dropped.
void AnnouncementsRepository::end(Refresh& refresh, std::optional<AnnouncementList> result) {
    if (refresh.ended) return;
    refresh.ended = true;
    // Held until the promise is told: it may have been the last hold.
    const std::shared_ptr<Refresh> ending = running_.get() == &refresh ? std::exchange(running_, nullptr) : nullptr;
    refresh.promise.addResult(std::move(result));
    refresh.promise.finish();
}

// Ends at once: the list's exchange is let go and a picture being written stops, its ".part"
// removed, before the newer refresh starts.
void AnnouncementsRepository::supersede(Refresh& refresh) {
    // This comes before the cancel and the abort: the callbacks they may set off then find the
    // refresh ended and start no further picture.
    end(refresh, std::nullopt);
    refresh.listAnswer.cancel();
    if (refresh.picture) refresh.picture->abort();
}

AnnouncementsRepository::AnnouncementsRepository(QUrl apiBase, std::function<QString()> folder, Timeouts timeouts)
    : apiBase_(std::move(apiBase)), folder_(std::move(folder)), timeouts_(timeouts) {}

AnnouncementsRepository::~AnnouncementsRepository() = default;

// A missing file is the normal first start and gives an empty list without a warning; an
// unreadable or malformed one is logged and also gives an empty list. Pictures are matched against
// the files present now, so one deleted since the list was stored is simply left out.
AnnouncementList AnnouncementsRepository::cached() const {
    const QString folder = folder_();
    const QString file = listFileIn(folder);
    if (!QFileInfo::exists(file)) return {};
    try {
        AnnouncementList list = parseAnnouncements(fileops::readFile(file, maxListBytes));
        attachPictures(list, folder);
        return list;
    } catch (const std::exception& error) {
        qWarning().noquote() << "[avisos] cache:" << error.what();
        return {};
    }
}

std::optional<QUrl> AnnouncementsRepository::pictureUrl(const QString& imageUrl) const {
    if (!imageUrl.startsWith(u'/') || imageUrl.contains(QLatin1String("..")) || imageUrl.contains(u'\\') ||
        imageUrl.contains(QLatin1String("//")))
        return std::nullopt;
    // Trailing slashes go because imageUrl brings its own: a base path "/app/" and "/img/a.png"
    // join to "/app/img/a.png".
    QString base = apiBase_.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/')) base.chop(1);
    const QUrl url(base + imageUrl, QUrl::StrictMode);
    // The joined text is checked again after parsing, as what counts is the host the URL really
    // names. With -1 as the default, a URL without an explicit port matches only a base without
    // one.
    if (!url.isValid() || url.scheme() != apiBase_.scheme() || url.host() != apiBase_.host() ||
        url.port(-1) != apiBase_.port(-1))
        return std::nullopt;
    return url;
}

QFuture<std::optional<AnnouncementList>> AnnouncementsRepository::refresh(const QString& languageCode, const QString& platform) {
    if (const std::shared_ptr<Refresh> older = running_) supersede(*older);
    if (apiBase_.isEmpty()) return finishedFuture(std::optional<AnnouncementList>());
    auto refresh = std::make_shared<Refresh>();
    refresh->promise.start();
    running_ = refresh;
    HttpRequest request;
    // Keeps a path the base already has: "/app/" becomes "/app/api/v1/announcements".
    QString path = apiBase_.path();
    while (path.endsWith(u'/')) path.chop(1);
    request.url = apiBase_;
    request.url.setPath(path + QStringLiteral("/api/v1/announcements"));
    request.url.setQuery(QUrlQuery{{QStringLiteral("lang"), languageCode}, {QStringLiteral("platform"), platform}});
    HttpOptions options;
    options.timeout = timeouts_.list;
    options.maxBytes = maxListBytes;
    refresh->listAnswer = sendHttp(context_, request, options);
    state::whenFinished(refresh->listAnswer, &context_, [this, refresh](QFuture<HttpAnswer> answered) {
        // A superseded refresh must leave before result() is asked, since its future was cancelled
        // and may hold no answer.
        if (refresh->ended) return;
        try {
            const HttpAnswer answer = answered.result();
            if (answer.status != 200) {
                end(*refresh, std::nullopt);
                return;
            }
            refresh->list = parseAnnouncements(answer.body);
            // Asked once per refresh, so the pictures, the list and the clean-up all use the same
            // folder even if the function's answer changes meanwhile.
            refresh->folder = folder_();
            fileops::makeFolder(refresh->folder);
            fetchPictures(refresh);
        } catch (const std::exception& error) {
            qWarning().noquote() << "[avisos] rede:" << error.what();
            end(*refresh, std::nullopt);
        }
    });
    return refresh->promise.future();
}

// One picture after another; each ends (fetched or not) before the next starts.
void AnnouncementsRepository::fetchPictures(const std::shared_ptr<Refresh>& refresh) {
    // Runs through announcements that need no transfer and returns as soon as one download is
    // under way. Reaching the bound does not advance next: the following pass takes the bounded
    // branch and skips from there to the end, so finish is still reached.
    while (refresh->next < refresh->list.size()) {
        const Announcement& announcement = refresh->list[refresh->next];
        const std::optional<QString> name = announcement.imageFileName();
        if (!name || refresh->bounded) {
            ++refresh->next;
            continue;
        }
        const QString target = refresh->folder + u'/' + *name;
        // What the list may still take. With 40 MB counted, 24 MB are left, and the next download
        // is limited to 24 MB instead of the usual 32.
        const qint64 budget = maxListPictureBytes - refresh->targetBytes;
        if (refresh->targets.size() >= maxListPictures || budget <= 0) {
            reachBound(*refresh);
            continue;
        }
        const QFileInfo stored(target);
        // A file of this name is used again without a fetch, but counts towards the bound like a
        // new one.
        if (stored.exists()) {
            if (stored.size() > budget) {
                reachBound(*refresh);
                continue;
            }
            refresh->targets.insert(target);
            refresh->targetBytes += stored.size();
            ++refresh->next;
            continue;
        }
        const std::optional<QUrl> url = pictureUrl(*announcement.imageUrl);
        if (!url) {
            qWarning().noquote() << "[avisos] imagem fora do servidor da API ignorada:" << *announcement.imageUrl;
            ++refresh->next;
            continue;
        }
        MediaDownload::Limits limits;
        limits.largest = std::min(maxPictureBytes, budget);
        limits.idle = timeouts_.picture;
        auto* download = new MediaDownload(*url, target, limits, &context_);
        refresh->picture = download;
        // The whole picture has the same time as its first byte.
        QTimer::singleShot(timeouts_.picture, download, &MediaDownload::abort);
        // The captured refresh keeps the record alive during the transfer. The download is
        // released with deleteLater because this runs inside its own signal.
        QObject::connect(download, &MediaDownload::finished, &context_,
                         [this, refresh, download, target, largest = limits.largest](const MediaDownload::Outcome& outcome) {
                             download->deleteLater();
                             pictureFetched(refresh, target, largest, outcome);
                         });
        return;
    }
    finish(refresh);
}

// Decides what a finished download means for the rest. Too large under a limit lowered by the
// budget means the list's bound is reached. A failure without any HTTP status ends the whole
// refresh, while one with a status, such as 404, costs only this picture.
void AnnouncementsRepository::pictureFetched(const std::shared_ptr<Refresh>& refresh, const QString& target, qint64 largest,
                                             const MediaDownload::Outcome& outcome) {
    if (refresh->ended) return;
    if (outcome.tooLarge && largest < maxPictureBytes) {
        reachBound(*refresh);
    } else if (!outcome.ok && outcome.status == 0) {
        qWarning().noquote() << "[avisos] rede:" << outcome.error;
        end(*refresh, std::nullopt);
        return;
    } else {
        if (outcome.ok) {
            refresh->targets.insert(target);
            refresh->targetBytes += QFileInfo(target).size();
        }
        ++refresh->next;
    }
    fetchPictures(refresh);
}

// Runs at most once per refresh, since no download starts and no budget is checked after bounded
// is set; the warning therefore appears once.
void AnnouncementsRepository::reachBound(Refresh& refresh) {
    refresh.bounded = true;
    qWarning().noquote() << "[avisos] as imagens da lista passam do limite de" << maxListPictures << "imagens ou"
                         << maxListPictureBytes / (1024 * 1024) << "MB; os avisos seguintes ficam sem imagem";
}

void AnnouncementsRepository::finish(const std::shared_ptr<Refresh>& refresh) {
    try {
        for (Announcement& announcement : refresh->list) {
            const std::optional<QString> name = announcement.imageFileName();
            const QString picture = name ? refresh->folder + u'/' + *name : QString();
            // Being on disk is not enough: a file past the bound is not in targets, so its
            // announcement gets no picture and the file is removed below.
            announcement = announcement.withImage(refresh->targets.contains(picture) && QFileInfo(picture).isFile()
                                                      ? std::optional(picture)
                                                      : std::nullopt);
        }
        QJsonArray stored;
        for (const Announcement& announcement : refresh->list) stored.append(announcement.toJson());
        // Written before any picture is removed: if the write throws, the earlier list still has
        // its files.
        fileops::writeAtomically(listFileIn(refresh->folder), QJsonDocument(stored).toJson(QJsonDocument::Compact));
        // Only "*.img" files are candidates, so the list itself stays. Paths are compared as text
        // with the folder, "/" and name that fetchPictures joined; building them differently would
        // delete pictures in use.
        const QFileInfoList files = QDir(refresh->folder).entryInfoList({QStringLiteral("*.img")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files)
            if (!file.isSymLink() && !refresh->targets.contains(file.filePath())) fileops::removeFile(file.filePath());
        end(*refresh, refresh->list);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[avisos] rede:" << error.what();
        end(*refresh, std::nullopt);
    }
}

}  // namespace brivon
