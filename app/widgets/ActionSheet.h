#pragma once

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace brivon {

// One entry of an action sheet; choosing it closes the sheet with its action text.
struct ActionSheetEntry {
    QString action;
    QString title;
    QString subtitle;
    // An icon of the application's set, or none.
    QString icon;
    // Drawn in the error colour.
    bool destructive = false;
};

// Shows the entries in a bottom sheet over the view, under the heading when one is given, and
// waits: the chosen entry's action, or none when the sheet is dismissed or the view goes away
// meanwhile.
std::optional<QString> showActionSheet(QWidget* view, const std::vector<ActionSheetEntry>& entries,
                                       const QString& heading = {});

}  // namespace brivon
