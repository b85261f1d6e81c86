#pragma once

#include <QString>

#include <optional>

namespace brivon {

namespace state {
class Container;
}

// The absolute file of a reference photo's media path; none (logged) when the media store cannot
// resolve it.
std::optional<QString> referenceFile(state::Container& container, const QString& mediaPath);

}  // namespace brivon
