#pragma once

#include "state/Subscription.h"

#include <QMetaObject>
#include <QToolButton>

namespace brivon {

namespace state {
class Container;
}

// The cast button that opens the projectors dialog; green while any output is shown somewhere.
class ProjectorsButton : public QToolButton {
    Q_OBJECT

public:
    explicit ProjectorsButton(state::Container& container, QWidget* parent = nullptr);
    ~ProjectorsButton() override;

    bool showsConnected() const { return connected_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    state::Container& container_;
    state::Subscription l10nSubscription_;
    QMetaObject::Connection displayConnection_;
    bool connected_ = false;
};

}  // namespace brivon
