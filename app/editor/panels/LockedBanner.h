#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace brivon {

class AppLocalizations;

// Over a locked layer's properties: the lock, the reason and the one action that still works.
class LockedBanner : public QWidget {
    Q_OBJECT

public:
    explicit LockedBanner(std::function<void()> onUnlock, QWidget* parent = nullptr);

    void retranslate(const AppLocalizations& l10n);

    QLabel* text() const { return text_; }
    QPushButton* unlockButton() const { return unlock_; }

private:
    QLabel* text_;
    QPushButton* unlock_;
};

}  // namespace brivon
