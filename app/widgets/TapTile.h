#pragma once

#include <QWidget>

namespace brivon {

// A tile of a picker's grid that acts as a button: a left click inside it, Enter or Space taps it.
class TapTile : public QWidget {
    Q_OBJECT

public:
    explicit TapTile(QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A left click inside may still be no tap (it ended a held press).
    virtual bool acceptsTap() const { return true; }
};

}  // namespace brivon
