#pragma once

class QWidget;

namespace brivon {

// The notifications inbox page. Not built yet: opening it shows nothing.
class NotificationsScreen {
public:
    static void open(QWidget& context);
};

}  // namespace brivon
