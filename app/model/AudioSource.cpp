/*
 * Gives each audio band a fixed name and a localized label, and finds a band by its name. The
 * lookup compares against audioSourceName(), so the spellings stand in one place.
 */
#include "AudioSource.h"

#include "l10n/AppLocalizations.h"

namespace brivon {

QString audioSourceName(AudioSource source) {
    switch (source) {
    case AudioSource::level: return QStringLiteral("level");
    case AudioSource::bass: return QStringLiteral("bass");
    case AudioSource::mid: return QStringLiteral("mid");
    case AudioSource::high: return QStringLiteral("high");
    case AudioSource::beat: return QStringLiteral("beat");
    }
    return {};
}

// The match is exact and case-sensitive: "bass" is found, "Bass" gives none. A new band must be
// added to this list too, since the loop does not follow the enum.
std::optional<AudioSource> audioSourceByName(const QString& name) {
    for (AudioSource source :
         {AudioSource::level, AudioSource::bass, AudioSource::mid, AudioSource::high, AudioSource::beat})
        if (audioSourceName(source) == name) return source;
    return std::nullopt;
}

QString audioSourceLabel(AudioSource source, const AppLocalizations& l10n) {
    switch (source) {
    case AudioSource::level: return l10n.audioBandLevel();
    case AudioSource::bass: return l10n.audioBandBass();
    case AudioSource::mid: return l10n.audioBandMid();
    case AudioSource::high: return l10n.audioBandHigh();
    case AudioSource::beat: return l10n.audioBandBeat();
    }
    return {};
}

}  // namespace brivon
