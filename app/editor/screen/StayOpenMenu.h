#pragma once

#include <QMenu>

namespace brivon {

// A menu whose entries marked with the property "keepsMenuOpen" run without closing it.
class StayOpenMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool runKeptOpen();
};

}  // namespace brivon
