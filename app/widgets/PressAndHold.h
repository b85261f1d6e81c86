#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

namespace brivon {

// Press-and-hold on a widget: a left press held half a second without moving away. The press
// that became a hold is no tap; its widget asks held() on release.
class PressAndHold : public QObject {
    Q_OBJECT

public:
    static constexpr int holdMs = 500;

    // Watches `target` (a list watches its viewport) and lives as long as it.
    explicit PressAndHold(QWidget* target);

    // The current or last press became a hold.
    bool held() const { return held_; }

signals:
    // Where the press began, in the target's coordinates.
    void holdStarted(QPoint position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
    QPoint start_;
    bool held_ = false;
};

}  // namespace brivon
