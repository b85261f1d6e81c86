/*
 * Turns state changes into usage events. The container reports each update with untyped pointers
 * to the old and new value; didUpdateProvider matches the provider against the five it knows,
 * compares the two values and passes an event name to the analytics service. Updates of other
 * providers match nothing and are ignored.
 */
#include "AnalyticsObserver.h"

#include "Analytics.h"
#include "show/OutputModeNotifier.h"
#include "show/RecordingNotifier.h"
#include "show/CanvasToolNotifier.h"
#include "show/CanvasToolProviders.h"

namespace brivon {

QString AnalyticsObserver::snakeCase(const QString& name) {
    QString snake;
    for (const QChar c : name) {
        // Only A to Z are changed, and each capital gets its own underscore, also at the start:
        // "gridHD" gives "grid_h_d".
        if (c >= u'A' && c <= u'Z') {
            snake += u'_';
            snake += c.toLower();
        } else {
            snake += c;
        }
    }
    return snake;
}

namespace {

// The event for a holder that changed to another value, with its properties.
template <class P, class Event>
bool changeOf(const P& provider, const state::ProviderBase& changed, const void* previous, const void* next, Event event) {
    const auto* value = state::valueOf(provider, changed, next);
    // A null value means that the changed provider is not this one, so the caller tries the next.
    if (!value) return false;
    const auto* before = state::valueOf(provider, changed, previous);
    // A missing previous value counts as a change. An equal value records nothing but still
    // returns true, which ends the search because the provider was found.
    if (!before || !(*before == *value)) event(*value);
    return true;
}

}  // namespace

void AnalyticsObserver::didUpdateProvider(const state::ProviderBase& provider, const void* previous, const void* next) {
    if (!analytics_) return;
    const auto track = [this](const QString& name, const QVariantMap& properties = {}) {
        // The service is fetched anew for each event and may be null, in which case the event is
        // dropped.
        if (auto analytics = analytics_()) analytics->track(name, properties);
    };
    if (changeOf(canvasToolProvider, provider, previous, next,
                 [&](CanvasTool tool) { track(QStringLiteral("tool.") + snakeCase(canvasToolName(tool))); }) ||
        changeOf(shapeToolKindProvider, provider, previous, next,
                 [&](ShapeKind kind) {
                     track(QStringLiteral("tool.shape"), {{QStringLiteral("kind"), snakeCase(shapeKindName(kind))}});
                 }) ||
        changeOf(transformModeProvider, provider, previous, next,
                 [&](TransformMode mode) { track(QStringLiteral("transform.") + snakeCase(transformModeName(mode))); }))
        return;
    if (const OutputMode* mode = state::valueOf(outputModeProvider, provider, next)) {
        const OutputMode* before = state::valueOf(outputModeProvider, provider, previous);
        // From normal to another mode records that mode; going back to normal records nothing.
        if ((before && *before == *mode) || *mode == OutputMode::normal) return;
        if (auto analytics = analytics_())
            analytics->track(QStringLiteral("output.") + snakeCase(outputModeName(*mode)));
    } else if (const bool* recording = state::valueOf(recordingProvider, provider, next)) {
        const bool* before = state::valueOf(recordingProvider, provider, previous);
        // Only switching on counts: false to true records the event, true to false does not.
        if ((before && *before == *recording) || !*recording) return;
        if (auto analytics = analytics_()) analytics->track(QStringLiteral("keyframe.record"));
    }
}

}  // namespace brivon
