#pragma once

#include <QString>

namespace brivon {

class PreferenceStore;

// This device's station id: random, made the first time and kept in the preferences. It tells a
// station apart from others that show the same name; it proves nothing, since anyone can read it.
QString stationIdOf(PreferenceStore& preferences);

}  // namespace brivon
