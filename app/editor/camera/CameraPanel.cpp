/*
 * Floats the linked camera's live picture over the editor page, with a toolbar along its bottom
 * edge. Position, size and visibility live in the panel provider, not in the widget: buttons and
 * drags change the provider, its listener calls refresh, and refresh applies the state to the
 * widgets. The link, the live view setting, the language and the page's size lead to refresh in
 * the same way. The auto-map's running flag is the exception; it is kept here and swaps the wand
 * button for a spinner.
 */
#include "CameraPanel.h"

#include "CameraActions.h"
#include "CameraPanelGeometry.h"
#include "widgets/BusySpinner.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MenuRows.h"
#include "editor/reference/LiveReference.h"
#include "editor/reference/ReferenceMenu.h"
#include "editor/screen/ToolbarButton.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "l10n/LocalizationScope.h"
#include "net/CameraLink.h"
#include "net/NetGuard.h"
#include "state/Container.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace brivon {

namespace {

constexpr int panelButtonSize = 30;
constexpr int panelIconSize = 18;
constexpr double panelRadius = 12;

}  // namespace

CameraPanel::CameraPanel(state::Container& container, QWidget* page)
    : QWidget(page),
      container_(container),
      link_(container.read(cameraLinkProvider)),
      pinnedIcon_(brivonIcon(QStringLiteral("push-pin-filled"))),
      freeIcon_(brivonIcon(QStringLiteral("push-pin"))),
      liveIcon_(brivonIcon(QStringLiteral("eye"), brivonColors::primary)),
      notLiveIcon_(brivonIcon(QStringLiteral("eye"), brivonColors::icon)) {
    setObjectName(QStringLiteral("cameraPanel"));
    // Keeps mouse events that the panel does not accept from passing on to the page below it.
    setAttribute(Qt::WA_NoMousePropagation);
    // Starts hidden; refresh() at the end of the constructor shows the panel if the camera is
    // linked and the state says visible.
    hide();

    auto* bar = new QWidget(this);
    bar_ = bar;
    bar->setObjectName(QStringLiteral("cameraPanelToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(2);
    const QIcon mark = brivonIcon(QStringLiteral("videocam"), ReferenceMenu::connectedColour);
    row->addWidget(menuRows::iconLabel(mark, panelIconSize, bar));
    row->addSpacing(4);
    name_ = new ElidedLabel(QString(), bar);
    name_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    row->addWidget(name_, 1);
    pin_ = addButton(QStringLiteral("push-pin-filled"), bar);
    switch_ = addButton(QStringLiteral("switch-camera"), bar);
    autoMap_ = addButton(QStringLiteral("magic-wand"), bar);
    // The spinner takes the button's place at the icon's size.
    autoMapBusy_ = new QWidget(bar);
    autoMapBusy_->setFixedSize(panelButtonSize, panelButtonSize);
    auto* spinnerBox = new QHBoxLayout(autoMapBusy_);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    spinnerBox->addWidget(new BusySpinner(panelIconSize, autoMapBusy_), 0, Qt::AlignCenter);
    autoMapBusy_->hide();
    photo_ = addButton(QStringLiteral("photo-camera"), bar);
    live_ = addButton(QStringLiteral("eye"), bar);
    live_->setCheckable(true);
    hide_ = addButton(QStringLiteral("close"), bar);
    for (QWidget* item : {static_cast<QWidget*>(pin_), static_cast<QWidget*>(switch_), static_cast<QWidget*>(autoMap_),
                          static_cast<QWidget*>(autoMapBusy_), static_cast<QWidget*>(photo_), static_cast<QWidget*>(live_),
                          static_cast<QWidget*>(hide_)})
        row->addWidget(item);

    connect(pin_, &QToolButton::clicked, this, [this] { guarded("[camera]", [this] { pressPin(); }); });
    connect(switch_, &QToolButton::clicked, this, [this] { link_->switchCamera(); });
    connect(autoMap_, &QToolButton::clicked, this, [this] { startAutoMap(); });
    connect(photo_, &QToolButton::clicked, this,
            [this] { guarded("[camera]", [this] { cameraActions::takeReferencePhoto(container_, this); }); });
    // The new value is worked out from the provider, not from the button's own checked state. The
    // listener then brings the button in line through refresh.
    connect(live_, &QToolButton::clicked, this, [this] {
        container_.notifier(liveReferenceProvider).set(!container_.read(liveReferenceProvider));
    });
    connect(hide_, &QToolButton::clicked, this, [this] { container_.notifier(cameraPanelProvider).hide(); });

    // Live frames change the link many times a second; they leave the texts as they are.
    linkChanges_ = connect(link_.get(), &CameraLink::changed, this, [this] { refresh(false); });
    // A drag moves the panel with every mouse move; only pinning or freeing it changes a text.
    panelSubscription_ =
        container_.listen(cameraPanelProvider, [this](const CameraPanelState& before, const CameraPanelState& now) {
            refresh(before.offset.has_value() != now.offset.has_value());
        });
    liveSubscription_ = container_.listen(liveReferenceProvider, [this](bool) { refresh(); });
    // The page follows a new language once the event loop is back.
    languageSubscription_ = container_.listen(l10nProvider, [this](const auto&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // The placement depends on the page's size, and a child widget gets no event of its own when
    // its parent is resized.
    page->installEventFilter(this);
    refresh();
}

// Cut before the members are destroyed, so that no late frame calls refresh on a panel half gone.
CameraPanel::~CameraPanel() {
    disconnect(linkChanges_);
}

QToolButton* CameraPanel::addButton(const QString& icon, QWidget* bar) {
    QToolButton* button = toolbarIconButton(brivonIcon(icon), bar);
    button->setFixedSize(panelButtonSize, panelButtonSize);
    button->setIconSize(QSize(panelIconSize, panelIconSize));
    return button;
}

QSizeF CameraPanel::page() const {
    return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size());
}

// Worked out afresh from the state, the frame's size and the page's size, in page coordinates and
// unrounded. A frame of another size can therefore change the panel's rectangle without any change
// of state.
QRectF CameraPanel::placement() const {
    return cameraPanelGeometry::rect(container_.read(cameraPanelProvider), link_->frame().size(), page());
}

// In the panel's own coordinates: everything above the toolbar. Painting and the click test share
// it, so a click counts exactly where the picture is drawn.
QRectF CameraPanel::pictureRect() const {
    return QRectF(QPointF(0, 0), QSizeF(width(), height() - cameraPanelGeometry::toolbarHeight));
}

void CameraPanel::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    const auto tip = [](QToolButton* button, const QString& text) {
        button->setToolTip(text);
        // The buttons carry an icon and no text, so screen readers need the name set here.
        button->setAccessibleName(text);
    };
    // Having no offset is what pinned means; a free panel has one.
    const bool pinned = !container_.read(cameraPanelProvider).offset;
    tip(pin_, pinned ? l10n->cameraPanelUnpin() : l10n->cameraPanelPin());
    tip(switch_, l10n->cameraPanelSwitch());
    tip(autoMap_, l10n->cameraPanelAutoMap());
    autoMapBusy_->setToolTip(l10n->cameraPanelAutoMap());
    tip(photo_, l10n->referenceNetworkPhoto());
    tip(live_, l10n->referenceLiveView());
    tip(hide_, l10n->referenceHideCameraWindow());
}

// Brings the widget in line with the shared state and may be called at any time. `texts` asks for
// the tooltips too, which the frequent callers skip.
void CameraPanel::refresh(bool texts) {
    const CameraPanelState state = container_.read(cameraPanelProvider);
    if (!link_->connected() || !state.visible || !LocalizationScope::nearest(this)) {
        hide();
        return;
    }
    // While hidden, refresh returns before this point and misses language changes, so the texts
    // are set again whenever the panel appears.
    if (texts || isHidden()) refreshTexts();
    // Set again only when it differs: a new icon lays the bar out again.
    const auto showIcon = [](QToolButton* button, const QIcon& icon) {
        if (button->icon().cacheKey() != icon.cacheKey()) button->setIcon(icon);
    };
    showIcon(pin_, state.offset ? freeIcon_ : pinnedIcon_);
    const bool live = container_.read(liveReferenceProvider);
    // setChecked does not emit clicked, so following the provider here does not set it again.
    live_->setChecked(live);
    showIcon(live_, live ? liveIcon_ : notLiveIcon_);
    autoMap_->setVisible(!autoMapRunning_);
    autoMapBusy_->setVisible(autoMapRunning_);
    name_->setFullText(link_->stationName());
    const QRect placed = placement().toRect();
    // Applied before the toolbar is placed, because the line below reads the new width and height.
    if (geometry() != placed) setGeometry(placed);
    bar_->setGeometry(0, height() - int(cameraPanelGeometry::toolbarHeight), width(), int(cameraPanelGeometry::toolbarHeight));
    // Raised once as it appears: a snack bar shown later stays above it.
    if (isHidden()) {
        show();
        raise();
    }
    // A new frame usually leaves the geometry and the icons as they are, so the repaint has to be
    // asked for.
    update();
}

void CameraPanel::pressPin() {
    CameraPanelNotifier& panel = container_.notifier(cameraPanelProvider);
    // Taken before the state changes: a pinned panel is freed at the very spot where it stands,
    // and a free one goes to the corner nearest to that spot.
    const QRectF now = placement();
    if (!container_.read(cameraPanelProvider).offset)
        panel.moveTo(now.topLeft());
    else
        panel.pin(cameraPanelGeometry::nearestCorner(now, page()));
}

// The flag both refuses a second run and selects the spinner in refresh. It is cleared in the
// finish handler, so each way out has to lead there.
void CameraPanel::startAutoMap() {
    if (autoMapRunning_) return;
    autoMapRunning_ = true;
    refresh();
    QFuture<void> mapped;
    try {
        mapped = cameraActions::autoMap(container_, this);
    } catch (...) {
        // An exception thrown before a future exists is wrapped in a failed one, so that the
        // handler below deals with both kinds of failure and the spinner goes away.
        mapped = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    state::whenFinished(mapped, this, [this](QFuture<void> done) {
        // Cleared before the outcome is read, since waitForFinished() rethrows a failure.
        autoMapRunning_ = false;
        refresh();
        try {
            done.waitForFinished();
        } catch (...) {
            cameraActions::tellFailure(this, "mapeamento automático falhou:");
        }
    });
}

bool CameraPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        refresh();
    // The event is passed on, not swallowed: the page still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void CameraPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one pixel wide border falls on whole pixels and stays
    // inside the widget.
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(whole, panelRadius, panelRadius);
    painter.fillPath(outline, background_);

    const QRectF picture = pictureRect();
    painter.save();
    painter.setClipPath(outline);
    // The frame is drawn larger than the picture area when the proportions differ. This clip keeps
    // it off the toolbar, and the outline keeps it inside the rounded corners.
    painter.setClipRect(picture, Qt::IntersectClip);
    const QImage frame = link_->frame();
    if (frame.isNull()) {
        painter.fillRect(picture, Qt::black);
        painter.setPen(placeholder_);
        painter.drawText(picture, Qt::AlignCenter, AppLocalizations::of(this)->remoteConnecting());
    } else {
        // Scaled to cover the picture area, centred.
        const QSizeF covered = QSizeF(frame.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(picture.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
    // Drops the clip, so that the border can run round the whole panel, toolbar included.
    painter.restore();
    painter.setPen(QPen(border_, 1));
    painter.drawPath(outline);
}

void CameraPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global coordinates, because the panel moves under the pointer during a drag and local ones
    // would shift with it.
    pressedAt_ = event->globalPosition();
    pressedPanel_ = placement().topLeft();
    pressedOnPicture_ = pictureRect().contains(event->position());
    dragging_ = false;
    event->accept();
}

void CameraPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return QWidget::mouseMoveEvent(event);
    const QPointF delta = event->globalPosition() - *pressedAt_;
    // Small movements still count as a click. Once dragging has begun the threshold no longer
    // applies, so the panel can be brought back close to where it started.
    if (!dragging_ && delta.manhattanLength() < QApplication::startDragDistance()) return;
    dragging_ = true;
    // Reckoned from the press, not from the last move, so rounding cannot add up. With the panel
    // at (100, 80) and the pointer going from (500, 400) to (530, 410), it moves to (130, 90).
    container_.notifier(cameraPanelProvider).moveTo(pressedPanel_ + delta);
    event->accept();
}

void CameraPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // A click that began on the picture and did not become a drag switches between the large and
    // the small size; one on the toolbar's free space does nothing.
    if (!dragging_ && pressedOnPicture_) {
        CameraPanelNotifier& panel = container_.notifier(cameraPanelProvider);
        panel.setLarge(!container_.read(cameraPanelProvider).large);
    }
    // Ends the gesture: with no press recorded, later moves go to the base class.
    pressedAt_.reset();
    dragging_ = false;
    event->accept();
}

}  // namespace brivon
