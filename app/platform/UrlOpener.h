#pragma once

#include "state/Provider.h"

#include <QUrl>

#include <functional>

namespace brivon {

// Opens a web page in the user's browser; false when no browser took it.
using UrlOpener = std::function<bool(const QUrl&)>;

// The system's browser (QDesktopServices).
extern const state::Provider<UrlOpener> urlOpenerProvider;

}  // namespace brivon
