#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace brivon {

// The platform's usage analytics. Not built yet: it records, stores and uploads nothing.
class KelAnalytics {
public:
    QFuture<void> setEnabled(bool enabled);
    void logEvent(const QString& name, const QVariantMap& properties = {});
    // A leading "/" of the name is dropped.
    void screen(const QString& name);
    // Runs once.
    QFuture<void> start();
};

extern const state::Provider<std::shared_ptr<KelAnalytics>> kelAnalyticsProvider;

}  // namespace brivon
