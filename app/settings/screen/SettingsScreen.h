#pragma once

#include "state/Subscription.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace brivon {

class Navigator;
class SettingsTile;
class SnackBar;

namespace state {
class Container;
}

// The settings page: account, language, privacy, the local network (station, OSC, connected
// devices), the media library and About, in one scrolling column. It keeps nothing itself: each
// section follows and writes the holders it shows.
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(state::Container& container, QWidget* parent = nullptr);

    // Pushes the page on the navigator.
    static void open(state::Container& container, Navigator& navigator);

    // The snack bar's text while one shows, else empty.
    QString message() const;

private:
    void showMessage(const QString& text);
    // The screen's own texts in the language in effect; the sections follow it themselves.
    void retranslate();

    QToolButton* back_;
    QLabel* title_;
    SettingsTile* control_;
    QLabel* hint_;
    SnackBar* message_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
