/*
 * Connects the platform's link signal to a router; the connection shares ownership of the router
 * and ends when this object is destroyed.
 */
#include "KelLinks.h"

#include "KelRouter.h"
#include "MethodChannelLinksPlatform.h"

namespace brivon {

KelLinks::KelLinks(MethodChannelLinksPlatform& platform, QObject* parent) : QObject(parent), platform_(platform) {}

void KelLinks::start(std::shared_ptr<const KelRouter> router) {
    // A second connection would handle each link twice.
    if (started_) return;
    started_ = true;
    connect(&platform_, &MethodChannelLinksPlatform::link, this,
            [router = std::move(router)](const QUrl& link) { router->handle(link); });
}

}  // namespace brivon
