#pragma once

#include "state/Subscription.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brivon {

class SnackBar;

namespace state {
class Container;
}

// The signed-out screen: the symbol, the title and the ways to sign in, in a centred column at
// most 420 wide that scrolls when the window is short. While a sign-in runs the three buttons are
// disabled and a progress bar shows; the browser cannot report a closed tab, so "Cancel" ends a
// sign-in that waits for it. A failure shows one transient message; a cancellation shows none.
class AuthWelcomeScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 420;

    explicit AuthWelcomeScreen(state::Container& container, QWidget* parent = nullptr);
    ~AuthWelcomeScreen() override;

    bool isBusy() const { return busy_; }
    // The transient message shown last; empty before the first.
    QString message() const;

signals:
    void busyChanged(bool busy);

private:
    void retranslate();
    void run(bool apple);
    void setBusy(bool busy);
    void showMessage(const QString& text);

    state::Container& container_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* signIn_;
    QPushButton* apple_;
    QPushButton* createAccount_;
    QLabel* note_;
    QWidget* waiting_;
    QLabel* waitingText_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QLabel* terms_;
    SnackBar* message_;
    bool busy_ = false;
    state::Subscription l10n_;
};

}  // namespace brivon
