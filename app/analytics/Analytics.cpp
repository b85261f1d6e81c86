#include "Analytics.h"

namespace brivon {

const state::Provider<std::shared_ptr<Analytics>> analyticsProvider{
    "analytics", [](state::Ref&) { return std::make_shared<Analytics>(); }};

void Analytics::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (onEnabledChanged_) onEnabledChanged_(enabled);
}

QFuture<void> Analytics::start(const std::optional<QString>& folder) {
    Q_UNUSED(folder);
    started_ = true;
    return QtFuture::makeReadyFuture();
}

void Analytics::track(const QString& name, const QVariantMap& properties) {
    Q_UNUSED(name);
    Q_UNUSED(properties);
}

void Analytics::display(const QString& label) {
    Q_UNUSED(label);
}

}  // namespace brivon
