/*
 * Defines the provider whose function hands a URL to the desktop's handler.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace brivon {

const state::Provider<UrlOpener> urlOpenerProvider{
    "urlOpener", [](state::Ref&) { return UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }); }};

}  // namespace brivon
