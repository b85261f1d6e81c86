#pragma once

#include <QString>

namespace brivon {

// A new project identifier: the current time in milliseconds in base 36, "-", and six characters
// of a-z and 0-9 drawn by the system's secure generator.
QString newProjectId();

// The identifier rule. Only an id that passes names a folder under "projects/".
bool isValidProjectId(const QString& id);

}  // namespace brivon
