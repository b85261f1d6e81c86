#pragma once

#include <QString>

class QWidget;

namespace brivon {

// A modal question over the view, in its language: the title, the text, Cancel and the confirming
// button (in the error colour when destructive). True only when confirmed while the view is still
// shown.
bool confirmAction(QWidget* view, const QString& title, const QString& text, const QString& confirmText,
                   bool destructive = false);

}  // namespace brivon
