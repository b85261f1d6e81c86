#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brivon {

// An announcement list that cannot be read: a missing "id" or a value of the wrong type.
class AnnouncementFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One announcement of the product API for the home screen. Immutable.
struct Announcement {
    QString id;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> cta;
    std::optional<QString> linkUrl;
    // A path on the API host, appended to the API base.
    std::optional<QString> imageUrl;
    std::optional<QString> imageVersion;
    // The cached picture file, set only when it exists; never in JSON.
    std::optional<QString> imagePath;

    // "id" must be a text, the other six texts, null or absent; AnnouncementFormatError otherwise.
    static Announcement fromJson(const QJsonObject& object);
    // "id" always, the others only when they have a value.
    QJsonObject toJson() const;
    Announcement withImage(std::optional<QString> path) const;

    // The picture's cache file name, "<id>-<imageVersion>.img"; none without both or when either
    // could lead out of the folder ("/", "\" or "..").
    std::optional<QString> imageFileName() const;
    // The link when it may be opened: https or http only.
    std::optional<QUrl> openableLink() const;

    bool operator==(const Announcement&) const = default;
};

using AnnouncementList = std::vector<Announcement>;

}  // namespace brivon
