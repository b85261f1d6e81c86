#pragma once

#include <QString>

#include <optional>

namespace brivon {

class AppLocalizations;

// The bands of an audio signal that a modulation can follow.
enum class AudioSource { level, bass, mid, high, beat };

QString audioSourceName(AudioSource source);
std::optional<AudioSource> audioSourceByName(const QString& name);
QString audioSourceLabel(AudioSource source, const AppLocalizations& l10n);

}  // namespace brivon
