#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace brivon {

// Gives a page its keyboard back when something shown over it goes away: a dialog or sheet it
// opened closes, or the page shows again after a page above it was taken off. Without a window
// manager nothing activates the page's window again after a dialog closes (nor after the window
// was made anew for an OpenGL view), and its window shortcuts stay dead until a click. The page's
// window is activated when no other window of the program holds the keyboard, and the widget of
// the page that last had the focus (else the page) gets it back when the focus is not in the page.
class FocusReturn : public QObject {
    Q_OBJECT

public:
    explicit FocusReturn(QWidget* page);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool opensOverPage(const QWidget* window) const;
    void schedule();
    void restore();

    QWidget* page_;
    QPointer<QWidget> lastFocus_;
    bool scheduled_ = false;
};

}  // namespace brivon
