#pragma once

#include "state/ContainerObserver.h"

#include <QString>

#include <functional>
#include <memory>

namespace brivon {

class Analytics;

// The state container's observer that turns editor changes into usage events: an output mode
// other than normal gives "output." and the mode's name in snake case, the recording switch
// turning on gives "keyframe.record", a canvas tool "tool." and the tool's name, a shape tool
// kind "tool.shape" with the kind, a transform mode "transform." and the mode's name. A change
// to an equal value records nothing.
class AnalyticsObserver : public state::ContainerObserver {
public:
    // The container's analytics service, read when an event is recorded (the container that
    // holds it is made after its observer).
    using Source = std::function<std::shared_ptr<Analytics>()>;

    void setAnalytics(Source source) { analytics_ = std::move(source); }

    void didUpdateProvider(const state::ProviderBase& provider, const void* previous, const void* next) override;

    // "testPattern" gives "test_pattern".
    static QString snakeCase(const QString& name);

private:
    Source analytics_;
};

}  // namespace brivon
