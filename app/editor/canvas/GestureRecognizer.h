#pragma once

#include <QPointF>

#include <functional>
#include <map>
#include <optional>

namespace brivon {

// Turns pointer events into the canvas's gestures: a scale gesture (start, updates, end) for
// every press that moves, with one pointer or more; tap, double tap, long press and secondary
// tap. A change in the number of pointers ends the running scale gesture and starts a new one
// with the new count. Plain C++: the widget feeds it events and the time of an injected clock,
// and calls checkTimers when nextDeadline has passed.
class GestureRecognizer {
public:
    using Clock = std::function<qint64()>;

    enum class Device { mouse, touch };

    struct ScaleUpdate {
        QPointF focal;
        // The pointers' spread over their spread at the start; 1 with one pointer.
        double scale = 1;
        // Radians, clockwise on screen, since the start.
        double rotation = 0;
        int pointers = 1;
    };

    struct Handlers {
        std::function<void(const QPointF& focal, int pointers)> scaleStart;
        std::function<void(const ScaleUpdate&)> scaleUpdate;
        std::function<void()> scaleEnd;
        std::function<void(const QPointF&)> tapUp;
        std::function<void(const QPointF&)> doubleTapDown;
        std::function<void(const QPointF&)> longPressStart;
        std::function<void(const QPointF& local, const QPointF& global)> secondaryTapDown;
    };

    static constexpr qint64 longPressMs = 500;
    static constexpr qint64 doubleTapMs = 300;
    static constexpr double doubleTapSlop = 100;
    static constexpr double mouseSlop = 3;
    static constexpr double touchSlop = 18;

    explicit GestureRecognizer(Clock clock, Handlers handlers = {});

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // While on, a single tap is told only once the double-tap time has passed without a second.
    void setDoubleTapEnabled(bool enabled);
    // Tells a tap held back for a second one now; nothing when none waits.
    void flushPendingTap();

    void pointerDown(int id, const QPointF& local, Device device = Device::mouse);
    void pointerMove(int id, const QPointF& local);
    void pointerUp(int id, const QPointF& local);
    // A press of the secondary button: told at once, and the rest of that press is ignored.
    void secondaryDown(const QPointF& local, const QPointF& global);
    // The platform took the pointers away (a grab, a window change).
    void cancel();

    // A two-finger gesture that the platform recognised itself (a touchpad pinch).
    void nativeBegin(const QPointF& local);
    void nativeZoom(const QPointF& local, double delta);
    void nativeRotate(const QPointF& local, double clockwiseRadians);
    void nativeEnd();

    // When checkTimers has something to do; none while nothing waits.
    std::optional<qint64> nextDeadline() const;
    void checkTimers();

    bool isScaling() const { return scaling_; }
    int pointerCount() const { return static_cast<int>(pointers_.size()); }

private:
    struct Pointer {
        QPointF down;
        QPointF current;
        Device device = Device::mouse;
    };
    struct Press {
        int id = 0;
        QPointF at;
        qint64 time = 0;
        bool longPressed = false;
        // The second press of a double tap: it is neither a tap nor a long press.
        bool secondOfDouble = false;
    };
    struct PendingTap {
        QPointF at;
        qint64 time = 0;
    };

    void startScale(std::optional<QPointF> at = std::nullopt);
    void endScale();
    void updateScale();
    QPointF focal() const;
    double spread(const QPointF& centre) const;
    double angle() const;

    Clock clock_;
    Handlers handlers_;
    bool doubleTapEnabled_ = false;
    std::map<int, Pointer> pointers_;
    std::optional<Press> press_;
    std::optional<PendingTap> pendingTap_;
    // A finished first tap, waiting for a second press.
    std::optional<PendingTap> lastTap_;

    bool scaling_ = false;
    double startSpread_ = 0;
    double startAngle_ = 0;

    bool native_ = false;
    double nativeScale_ = 1;
    double nativeRotation_ = 0;
};

}  // namespace brivon
