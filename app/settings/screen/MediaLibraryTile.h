#pragma once

#include "SettingsTile.h"
#include "state/Subscription.h"

#include <QFuture>

#include <optional>

class QPushButton;

namespace brivon {

class BusySpinner;

namespace state {
class Container;
}

// "Media library: <size>" with "Clean unused", which removes the library media no project uses.
// The size is read when the line is made and after each cleaning.
class MediaLibraryTile : public SettingsTile {
    Q_OBJECT

public:
    MediaLibraryTile(state::Container& container, QWidget* parent);

    std::optional<qint64> size() const { return size_; }
    bool isBusy() const { return busy_; }
    // Removes what no project uses; a project that cannot be read stops it with a message.
    QFuture<void> cleanUnused();

private:
    QFuture<void> refresh();
    void showState();
    void retranslate();

    state::Container& container_;
    std::optional<qint64> size_;
    bool busy_ = false;
    QPushButton* clean_;
    BusySpinner* spinner_;
    state::Subscription l10nSubscription_;
};

}  // namespace brivon
