/*
 * Lets the user pick one export mode from a row of three joined buttons. A click reaches the
 * button group, which stores the mode, redraws the icons and emits modeChanged; setMode takes the
 * same path without the signal. The icons depend on both the width and the checked button, so
 * showIcons runs after either changes.
 */
#include "ExportModeSelector.h"

#include "l10n/AppLocalizations.h"
#include "theme/BrivonIcons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace brivon {

namespace {

// The position here is also the button id and the index into the icons, the names and the
// segments, so all of them must keep one order.
constexpr std::array<ExportMode, 3> modes{ExportMode::native, ExportMode::fast, ExportMode::precise};
const std::array<QString, 3> icons{QStringLiteral("rocket"), QStringLiteral("bolt"), QStringLiteral("precision")};

}  // namespace

ExportModeSelector::ExportModeSelector(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    const auto l10n = AppLocalizations::of(this);
    const std::array<QString, 3> names{l10n->exportModeNative(), l10n->exportModeRealtime(), l10n->exportModePrecise()};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(names[i]);
        segment->setAccessibleName(names[i]);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A dynamic property that tells the ends of the row from its middle, for example for a
        // style sheet.
        segment->setProperty("segment", i == 0 ? QStringLiteral("first") : i == 2 ? QStringLiteral("last") : QStringLiteral("middle"));
        group_->addButton(segment, static_cast<int>(i));
        layout->addWidget(segment);
        segments_[i] = segment;
    }
    group_->setExclusive(true);
    segments_[0]->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so setMode does not run this. A click
    // on the segment already chosen announces its mode again.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        mode_ = modes[static_cast<std::size_t>(id)];
        showIcons();
        emit modeChanged(mode_);
    });
    showIcons();
}

void ExportModeSelector::setMode(ExportMode mode) {
    mode_ = mode;
    const QSignalBlocker blocker(group_);
    // In an exclusive group the checked button ignores setChecked(false) and gives way only when
    // another is checked. Going from native to fast, the first call changes nothing and the second
    // unchecks native.
    for (std::size_t i = 0; i < modes.size(); ++i) segments_[i]->setChecked(modes[i] == mode);
    showIcons();
}

bool ExportModeSelector::showsIcons() const {
    // A width of exactly 380 still shows icons.
    return width() >= narrowWidth;
}

void ExportModeSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showIcons();
}

void ExportModeSelector::showIcons() {
    const bool wide = showsIcons();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        QToolButton* segment = segments_[i];
        if (!wide)
            segment->setIcon(QIcon());
        else
            segment->setIcon(brivonIcon(segment->isChecked() ? QStringLiteral("check") : icons[i]));
    }
}

}  // namespace brivon
