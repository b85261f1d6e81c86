#pragma once

#include <stdexcept>

namespace brivon {

// Work on the project folders (an import, a duplicate, an export) that stopped because its store
// is going away, as when the app quits.
class WorkStopped : public std::runtime_error {
public:
    explicit WorkStopped(const char* what = "[project] trabalho interrompido: o app está fechando") : std::runtime_error(what) {}
};

}  // namespace brivon
