#pragma once

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The product symbol from the application's asset folder, `width` logical pixels wide.
QWidget* productSymbol(state::Container& container, int width, QWidget* parent);

}  // namespace brivon
