#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace brivon {

// The name dialog of new and renamed projects: the title, a field holding the name all selected,
// Cancel and Save. The trimmed name, or none when cancelled, blank or when the view went away.
std::optional<QString> promptName(QWidget* view, const QString& initial, const QString& title);

}  // namespace brivon
