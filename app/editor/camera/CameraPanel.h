#pragma once

#include "net/CameraPanelNotifier.h"
#include "state/Subscription.h"

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace brivon {

class CameraLink;
class ElidedLabel;

namespace state {
class Container;
}

// The network camera's floating window over the editor page: the live picture over a toolbar
// with the station's name and the camera's actions. Shown only while the camera is linked and
// the panel state is visible; sized and placed from that state within the parent page. A click
// on the picture enlarges or shrinks it; dragging the picture or the toolbar moves it.
class CameraPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor background MEMBER background_)
    Q_PROPERTY(QColor border MEMBER border_)
    Q_PROPERTY(QColor placeholder MEMBER placeholder_)

public:
    CameraPanel(state::Container& container, QWidget* page);
    ~CameraPanel() override;

    // Where the panel sits on its page now.
    QRectF placement() const;
    bool autoMapRunning() const { return autoMapRunning_; }

    QToolButton* pinButton() const { return pin_; }
    QToolButton* switchButton() const { return switch_; }
    QToolButton* autoMapButton() const { return autoMap_; }
    QToolButton* photoButton() const { return photo_; }
    QToolButton* liveButton() const { return live_; }
    QToolButton* hideButton() const { return hide_; }
    ElidedLabel* nameLabel() const { return name_; }

    void pressPin();
    void startAutoMap();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QToolButton* addButton(const QString& icon, QWidget* bar);
    // Without `texts`, the tooltips stay as they are unless the panel is just appearing.
    void refresh(bool texts = true);
    void refreshTexts();
    QSizeF page() const;
    QRectF pictureRect() const;

    state::Container& container_;
    std::shared_ptr<CameraLink> link_;
    QMetaObject::Connection linkChanges_;
    state::Subscription panelSubscription_;
    state::Subscription liveSubscription_;
    state::Subscription languageSubscription_;
    QWidget* bar_;
    ElidedLabel* name_;
    QToolButton* pin_;
    QToolButton* switch_;
    QToolButton* autoMap_;
    QWidget* autoMapBusy_;
    QToolButton* photo_;
    QToolButton* live_;
    QToolButton* hide_;
    // Made once: the link changes with every live frame.
    QIcon pinnedIcon_;
    QIcon freeIcon_;
    QIcon liveIcon_;
    QIcon notLiveIcon_;
    bool autoMapRunning_ = false;
    // The press that may become a drag: where it began and where the panel was then.
    std::optional<QPointF> pressedAt_;
    QPointF pressedPanel_;
    bool pressedOnPicture_ = false;
    bool dragging_ = false;
    QColor background_{0x17, 0x17, 0x1B, 0xF2};
    QColor border_{0x41, 0x43, 0x4C};
    QColor placeholder_{0x7E, 0x7E, 0x88};
};

}  // namespace brivon
