#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

namespace brivon {

// The pictures of notifications, from safe links only: at most 5 MB downloaded and decoded within
// an allocation limit, kept for the run. A picture that cannot be had fails its future.
class NotificationPictures {
public:
    static constexpr qint64 maxBytes = 5 * 1024 * 1024;
    static constexpr int decodeLimitMb = 64;

    QFuture<QImage> load(const QUrl& url);
    // Throws std::runtime_error when the bytes are not a picture or would need more memory than
    // the limit.
    static QImage decode(const QByteArray& bytes);

private:
    // Owns the exchanges under way.
    QObject context_;
    QHash<QUrl, QImage> loaded_;
};

// One per engine.
extern const state::Provider<std::shared_ptr<NotificationPictures>> notificationPicturesProvider;

}  // namespace brivon
