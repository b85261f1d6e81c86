#pragma once

namespace brivon::host {

// Whether outputs should be drawn by the host's own GPU renderer: the app's preference
// "nativeOutput", read afresh from its store on every call. Absent, or not a boolean, counts as on.
bool nativeOutputPreference();

}  // namespace brivon::host
