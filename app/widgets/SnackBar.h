#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <deque>
#include <utility>

namespace brivon {

// A page's short-message overlay at its bottom centre. A new message replaces the one shown and
// starts its own time; queued, it waits until the messages before it have had theirs.
class SnackBar : public QLabel {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit SnackBar(QWidget* page);

    void showMessage(const QString& text, std::chrono::milliseconds duration = defaultDuration);
    void setQueued(bool queued) { queued_ = queued; }
    // Nothing shown and nothing waiting.
    bool isIdle() const { return !timer_.isActive() && waiting_.empty(); }
    // Shows the text in the snack bar of the nearest page at or above `view` that has one, else in
    // its message place; false when there is neither.
    static bool showOn(const QWidget* view, const QString& text, std::chrono::milliseconds duration = defaultDuration);

signals:
    // A message is put on show (also one that replaces another).
    void shown(const QString& text);
    // The last message's time is over and none waits.
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showNow(const QString& text, std::chrono::milliseconds duration);
    void timeUp();

    QTimer timer_;
    bool queued_ = false;
    std::deque<std::pair<QString, std::chrono::milliseconds>> waiting_;
};

}  // namespace brivon
