#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace brivon {

// The application's dark theme as Qt Widgets take it: a palette for the standard controls and a
// style sheet for sizes, corners and the component colours. Widgets pick a component style with
// dynamic properties: "variant" ("filled", "outlined", "text") on buttons, "card" on frames,
// "snackBar" on labels, "textStyle" ("displayMedium", "titleLarge", "titleMedium", "bodyMedium",
// "bodySmall", "labelLarge", "secondary", "caption": small grey text) and "dim" (fine print) on
// labels, "compact" on small icon buttons.
struct BrivonTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;

    // Gives a view tree the theme: only that tree, so engines in one process stay apart.
    void applyTo(QWidget& root) const;
};

// The same value every time.
BrivonTheme buildBrivonTheme();

}  // namespace brivon
