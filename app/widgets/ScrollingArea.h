#pragma once

#include <Qt>

class QScrollArea;
class QWidget;

namespace brivon {

// A frameless scroll area over `content` that scrolls one way only and lets the colour behind it
// show through. A sideways area scrolls with the mouse wheel too.
QScrollArea* makeScrollingArea(QWidget* content, Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace brivon
