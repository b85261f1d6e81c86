#include "AnalyticsObserver.h"

#include "Analytics.h"
#include "editor/OutputModeNotifier.h"
#include "editor/RecordingNotifier.h"

namespace brivon {

QString AnalyticsObserver::snakeCase(const QString& name) {
    QString snake;
    for (const QChar c : name) {
        if (c >= u'A' && c <= u'Z') {
            snake += u'_';
            snake += c.toLower();
        } else {
            snake += c;
        }
    }
    return snake;
}

void AnalyticsObserver::didUpdateProvider(const state::ProviderBase& provider, const void* previous, const void* next) {
    if (!analytics_) return;
    if (const OutputMode* mode = state::valueOf(outputModeProvider, provider, next)) {
        const OutputMode* before = state::valueOf(outputModeProvider, provider, previous);
        if ((before && *before == *mode) || *mode == OutputMode::normal) return;
        if (auto analytics = analytics_())
            analytics->track(QStringLiteral("output.") + snakeCase(outputModeName(*mode)));
    } else if (const bool* recording = state::valueOf(recordingProvider, provider, next)) {
        const bool* before = state::valueOf(recordingProvider, provider, previous);
        if ((before && *before == *recording) || !*recording) return;
        if (auto analytics = analytics_()) analytics->track(QStringLiteral("keyframe.record"));
    }
}

}  // namespace brivon
