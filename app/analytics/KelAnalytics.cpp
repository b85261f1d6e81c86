#include "KelAnalytics.h"

namespace brivon {

const state::Provider<std::shared_ptr<KelAnalytics>> kelAnalyticsProvider{
    "kelAnalytics", [](state::Ref&) { return std::make_shared<KelAnalytics>(); }};

QFuture<void> KelAnalytics::setEnabled(bool enabled) {
    Q_UNUSED(enabled);
    return QtFuture::makeReadyFuture();
}

void KelAnalytics::logEvent(const QString& name, const QVariantMap& properties) {
    Q_UNUSED(name);
    Q_UNUSED(properties);
}

void KelAnalytics::screen(const QString& name) {
    Q_UNUSED(name);
}

QFuture<void> KelAnalytics::start() {
    return QtFuture::makeReadyFuture();
}

}  // namespace brivon
