/*
 * Gives each export mode its fixed text name, and an empty string for a value outside the enum.
 */
#include "ExportMode.h"

namespace brivon {

QString exportModeName(ExportMode mode) {
    switch (mode) {
    case ExportMode::native:
        return QStringLiteral("native");
    case ExportMode::fast:
        return QStringLiteral("fast");
    case ExportMode::precise:
        return QStringLiteral("precise");
    }
    return {};
}

}  // namespace brivon
