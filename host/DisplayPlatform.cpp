#include "DisplayPlatform.h"

#include <QtGlobal>

namespace brivon::host {

std::optional<QByteArray> forcedPlatform(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                                         const QByteArray& sessionType, const QByteArray& xDisplay) {
    if (!qpaPlatform.isEmpty()) return std::nullopt;
    // Without an X server (a compositor with no XWayland) Qt's own choice is the only one that runs.
    if (xDisplay.isEmpty()) return std::nullopt;
    if (waylandDisplay.isEmpty() && sessionType != "wayland") return std::nullopt;
    return QByteArrayLiteral("xcb");
}

void preferX11() {
    if (const auto platform = forcedPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                             qgetenv("XDG_SESSION_TYPE"),
                                             qgetenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", *platform);
}

}  // namespace brivon::host
