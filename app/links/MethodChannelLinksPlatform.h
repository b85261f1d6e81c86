#pragma once

#include "uiengine/MethodChannel.h"

#include <QObject>
#include <QUrl>

namespace brivon {

// The links the host hands over on "kel_platform/links" (method "onLink" with the link as text),
// as a stream: `link` is emitted for each one, and nobody listening means it is lost. Empty or
// unparsable texts are dropped; every call is answered with null. There is never an initial link.
class MethodChannelLinksPlatform : public QObject {
    Q_OBJECT

public:
    static inline const QString channelName = QStringLiteral("kel_platform/links");

    explicit MethodChannelLinksPlatform(ui::Messenger messenger, QObject* parent = nullptr);

signals:
    void link(const QUrl& link);

private:
    ui::MethodChannel channel_;
};

}  // namespace brivon
