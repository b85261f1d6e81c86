#pragma once

class QWidget;

namespace brivon {

// The screen that controls the project open on another station. Not built yet: opening it shows
// nothing.
class RemoteScreen {
public:
    static void open(QWidget& context);
};

}  // namespace brivon
