#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace brivon {

// The address in a notification's text when it may be shown or opened: https with a host. None
// otherwise, and for no text.
std::optional<QUrl> safeLink(const std::optional<QString>& text);

}  // namespace brivon
