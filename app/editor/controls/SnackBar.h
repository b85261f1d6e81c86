#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>

namespace brivon {

// A page's short-message overlay at its bottom centre. A new message replaces the one shown and
// starts its own time.
class SnackBar : public QLabel {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit SnackBar(QWidget* page);

    void showMessage(const QString& text, std::chrono::milliseconds duration = defaultDuration);
    // Shows the text in the snack bar of the nearest page at or above `view` that has one, else in
    // its message place; false when there is neither.
    static bool showOn(const QWidget* view, const QString& text, std::chrono::milliseconds duration = defaultDuration);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTimer timer_;
};

}  // namespace brivon
