#pragma once

#include <QByteArray>

#include <optional>

namespace brivon::host {

// Output windows must be placed on a chosen screen, which only X11 allows: on a Wayland session
// the host runs through XWayland, when there is an X server, unless the user named a Qt platform.
std::optional<QByteArray> forcedPlatform(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                                         const QByteArray& sessionType, const QByteArray& xDisplay);

// Applies forcedPlatform to this process's environment; call before the application object exists.
void preferX11();

}  // namespace brivon::host
