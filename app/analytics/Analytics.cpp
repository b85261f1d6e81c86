#include "Analytics.h"

namespace brivon {

const state::Provider<std::shared_ptr<Analytics>> analyticsProvider{
    "analytics", [](state::Ref&) { return std::make_shared<Analytics>(); }};

void Analytics::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (onEnabledChanged_) onEnabledChanged_(enabled);
}

void Analytics::track(const QString& name, const QVariantMap& properties) {
    Q_UNUSED(name);
    Q_UNUSED(properties);
}

}  // namespace brivon
