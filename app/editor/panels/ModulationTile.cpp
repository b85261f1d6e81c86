/*
 * Shows one modulation and turns each use of a control into an edited copy for the owner. The
 * handlers start from modulation_, change the fields concerned and call report(), which passes the
 * copy on and then redraws from what modulation_ holds by then. show() is what fills modulation_,
 * so it has to run before a control is used or modulation() is read. The lists store stable keys
 * as item data and translated text as labels, so the language can change without touching the
 * selection.
 */
#include "ModulationTile.h"

#include "ModulationPropUi.h"
#include "MsSlider.h"
#include "widgets/LevelBar.h"
#include "widgets/RangeSlider.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonIcons.h"

#include <QEvent>
#include <QButtonGroup>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brivon {

namespace {

constexpr int meterHeight = 3;
// Upper ends of the smoothing sliders, in milliseconds.
constexpr int attackMax = 500;
constexpr int releaseMax = 2000;
// Sets the order of the source list. A source missing here would not be found by show(), leaving
// the box without a selection.
constexpr AudioSource bands[] = {AudioSource::level, AudioSource::bass, AudioSource::mid, AudioSource::high, AudioSource::beat};

QPushButton* segment(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setProperty("variant", QStringLiteral("outlined"));
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: 32px; border-radius: 8px; }"
                                         "QPushButton:checked { background-color: #153A49; border-color: #42C8F5; }"));
    return button;
}

}  // namespace

ModulationTile::ModulationTile(Changed onChanged, std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("modulationTile"));
    // The name in the selector keeps the border on the tile itself; a plain QFrame rule would also
    // frame the labels, since QLabel is a QFrame.
    setStyleSheet(QStringLiteral("QFrame#modulationTile { border: 1px solid #2C2D33; border-radius: 12px; }"));

    enabled_ = new ToggleSwitch(this);
    connect(enabled_, &ToggleSwitch::toggled, this, [this](bool on) { report(modulation_->copyWith({.enabled = on})); });
    source_ = new QComboBox(this);
    WheelOnlyWithFocus::install(source_);
    // Items start without text and carry the enum value as data; retranslate() writes the labels
    // from that data.
    for (const AudioSource band : bands) source_->addItem(QString(), static_cast<int>(band));
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so show() can set
    // the box without reporting an edit. It also fires when the current entry is picked again,
    // which the comparison below filters out.
    connect(source_, &QComboBox::activated, this, [this](int index) {
        const auto band = static_cast<AudioSource>(source_->itemData(index).toInt());
        if (band != modulation_->source) report(modulation_->copyWith({.source = band}));
    });
    auto* arrow = new QLabel(this);
    arrow->setPixmap(brivonIcon(QStringLiteral("arrow-right"), brivonColors::onSurfaceVariant).pixmap(QSize(16, 16), devicePixelRatioF()));
    prop_ = new QComboBox(this);
    WheelOnlyWithFocus::install(prop_);
    connect(prop_, &QComboBox::activated, this, [this](int index) {
        const std::optional<AnimProp> chosen = AnimProp::byName(prop_->itemData(index).toString());
        if (!chosen || *chosen == modulation_->prop) return;
        // The old range means nothing in the new property's units, so it is replaced in the same
        // change: from contentScale to contentRotation in add mode, 0 to 0.2 becomes 0 to 15
        // degrees.
        const auto [min, max] = ModulationPropUi::defaultRange(*chosen, modulation_->mode);
        report(modulation_->copyWith({.prop = *chosen, .min = min, .max = max}));
    });
    remove_ = new QToolButton(this);
    remove_->setIcon(brivonIcon(QStringLiteral("close")));
    remove_->setProperty("compact", true);
    remove_->setAutoRaise(true);
    connect(remove_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    // Each list has a row of its own: side by side a column's default width cut them to a letter.
    for (QComboBox* box : {source_, prop_}) {
        // Ignoring the width hint keeps a long entry from widening the whole column; the stretch
        // in the row gives the box its width.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setProperty("compact", true);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(enabled_);
    top->addWidget(source_, 1);
    top->addWidget(remove_);
    auto* target = new QHBoxLayout;
    target->setSpacing(4);
    // The arrow stands under the switch: source, then what it drives.
    target->addSpacing(std::max(0, enabled_->sizeHint().width() - arrow->sizeHint().width()));
    target->addWidget(arrow);
    target->addWidget(prop_, 1);
    // Fills the room of the remove button and the spacing before it in the row above, so both
    // lists end at the same edge.
    target->addSpacing(remove_->sizeHint().width() + 4);

    followLabel_ = new QLabel(this);
    followLabel_->setProperty("textStyle", QStringLiteral("secondary"));
    follow_ = new QComboBox(this);
    WheelOnlyWithFocus::install(follow_);
    follow_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(follow_, &QComboBox::activated, this, [this](int index) {
        const QString track = follow_->itemData(index).toString();
        // The live input's entry has an empty id. Clearing needs a flag of its own, because
        // leaving the track out of copyWith keeps the old one.
        if (track.isEmpty())
            report(modulation_->copyWith({.clearTrack = true}));
        else
            report(modulation_->copyWith({.track = track}));
    });
    // The list under its label: beside it, a column's default width cut the input's name.
    auto* followRow = new QVBoxLayout;
    followRow->setSpacing(2);
    followRow->addWidget(followLabel_);
    followRow->addWidget(follow_);

    warning_ = new QLabel(this);
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #F2C14E; font-size: 13px;"));
    warning_->hide();

    mode_ = new QButtonGroup(this);
    mode_->setExclusive(true);
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    for (const ModulationMode mode : {ModulationMode::set, ModulationMode::add}) {
        QPushButton* button = segment(this);
        // The mode's enum value is the button's id, which lets the click handler cast it back and
        // modeButton() find the button.
        mode_->addButton(button, static_cast<int>(mode));
        modeRow->addWidget(button, 1);
    }
    connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto mode = static_cast<ModulationMode>(id);
        if (mode == modulation_->mode) return;
        // Set and add ranges are not interchangeable, so a new mode brings its default: opacity
        // goes from 0.2 to 1.0 in set mode to -0.5 to 0.0 in add mode.
        const auto [min, max] = ModulationPropUi::defaultRange(modulation_->prop, mode);
        report(modulation_->copyWith({.mode = mode, .min = min, .max = max}));
    });

    rangeLabel_ = new QLabel(this);
    rangeLabel_->setProperty("textStyle", QStringLiteral("secondary"));
    rangeValue_ = new QLabel(this);
    rangeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rangeLabel_);
    rangeRow->addStretch();
    rangeRow->addWidget(rangeValue_);
    range_ = new RangeSlider([this](double start, double end) {
        // The slider works in display units. Handles at 25 and 130 with a scale of 100 are
        // reported as 0.25 and 1.3, marked as a drag.
        const ModulationPropUi ui = ModulationPropUi::of(modulation_->prop, modulation_->mode);
        report(modulation_->copyWith({.min = start / ui.scale, .max = end / ui.scale}), true);
    }, this);
    meter_ = new LevelBar(meterHeight, this);

    smoothing_ = new QToolButton(this);
    smoothing_->setCheckable(true);
    smoothing_->setAutoRaise(true);
    smoothing_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    smoothing_->setIcon(brivonIcon(QStringLiteral("chevron-right"), brivonColors::onSurfaceVariant));
    smoothing_->setIconSize(QSize(16, 16));
    // Both smoothing sliders live in one widget so that a single call folds them away; they start
    // folded to match the unchecked button.
    smoothingRows_ = new QWidget(this);
    auto* smoothingColumn = new QVBoxLayout(smoothingRows_);
    smoothingColumn->setContentsMargins(0, 0, 0, 0);
    attack_ = new MsSlider(attackMax, [this](int ms) { report(modulation_->copyWith({.attackMs = ms}), true); }, smoothingRows_);
    release_ = new MsSlider(releaseMax, [this](int ms) { report(modulation_->copyWith({.releaseMs = ms}), true); }, smoothingRows_);
    smoothingColumn->addWidget(attack_);
    smoothingColumn->addWidget(release_);
    smoothingRows_->hide();
    connect(smoothing_, &QToolButton::toggled, this, [this](bool open) {
        smoothingRows_->setVisible(open);
        smoothing_->setIcon(brivonIcon(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                       brivonColors::onSurfaceVariant));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    column->addLayout(top);
    column->addLayout(target);
    column->addLayout(followRow);
    column->addWidget(warning_);
    column->addLayout(modeRow);
    column->addLayout(rangeRow);
    column->addWidget(range_);
    column->addWidget(meter_);
    column->addWidget(smoothing_, 0, Qt::AlignLeft);
    column->addWidget(smoothingRows_);
    // Installed once and only switched on or off later. show() uses graphicsEffect() without a
    // null check, so the effect has to stay on the tile.
    auto* dimmed = new QGraphicsOpacityEffect(this);
    dimmed->setOpacity(0.5);
    dimmed->setEnabled(false);
    setGraphicsEffect(dimmed);
    // Sets texts on nearly every control, so it comes after all of them are built.
    retranslate();
}

QPushButton* ModulationTile::modeButton(ModulationMode mode) const {
    return qobject_cast<QPushButton*>(mode_->button(static_cast<int>(mode)));
}

double ModulationTile::meterValue() const {
    return meter_->level();
}

QString ModulationTile::warning() const {
    // isHidden() looks at the label's own state, so the text is returned even while the tile
    // itself is not on screen.
    return warning_->isHidden() ? QString() : warning_->text();
}

QString ModulationTile::rangeText() const {
    return rangeValue_->text();
}

void ModulationTile::report(const Modulation& modulation, bool drag) {
    onChanged_(modulation, drag);
    // A refused change (a locked layer) puts the controls back as the modulation is.
    if (modulation_) {
        // A copy, because the reset below destroys the stored value that show() would otherwise be
        // given by reference.
        const Modulation shown = *modulation_;
        // Without the reset, show() would find the modulation unchanged and return before it put
        // the controls back. After an accepted change that already came in through show(), this
        // just draws the new values again.
        modulation_.reset();
        show(shown, listedProps_, tracks_);
    }
}

void ModulationTile::show(const Modulation& modulation, const std::vector<AnimProp>& props,
                          const std::vector<AudioTrackPtr>& tracks) {
    std::vector<AnimProp> offered = props;
    // Keeps a modulation's own property in the list when the layer no longer offers it. After the
    // stroke effect is removed, a strokeWidth modulation still shows its name, as the last entry.
    if (std::find(offered.begin(), offered.end(), modulation.prop) == offered.end()) offered.push_back(modulation.prop);
    // Both lists are filled before the comparison below, as the offered properties or tracks can
    // change while the modulation stays the same.
    fillProps(offered);
    fillTracks(tracks);
    // Meter updates also pass through here, often with nothing new; returning early leaves the
    // controls alone.
    if (modulation_ && *modulation_ == modulation) return;
    modulation_ = modulation;

    // Setting the switch from code would otherwise emit toggled and send an edit back to the
    // owner.
    const QSignalBlocker blockSwitch(enabled_);
    enabled_->setChecked(modulation.enabled);
    // Drawn through the effect only while dimmed.
    graphicsEffect()->setEnabled(!modulation.enabled);
    source_->setCurrentIndex(source_->findData(static_cast<int>(modulation.source)));
    prop_->setCurrentIndex(std::max(prop_->findData(modulation.prop.name()), 0));
    // Index 0 is the live input. A track id that is not listed gives -1 and is raised to 0, in
    // line with the section, whose meter uses the live envelope when it finds no track.
    const int followIndex = modulation.track ? follow_->findData(*modulation.track) : 0;
    follow_->setCurrentIndex(std::max(followIndex, 0));
    // The group is exclusive, so checking one button releases the other; idClicked stays silent
    // because this is no click.
    modeButton(modulation.mode)->setChecked(true);

    const ModulationPropUi ui = ModulationPropUi::of(modulation.prop, modulation.mode);
    rangeValue_->setText(ui.rangeLabel(modulation));
    // Limits and values both use the scale of the property and mode just stored. For contentScale
    // in add mode, 0 to 0.2 lands at 0 to 20 within -390 to 390.
    range_->setRange(ui.min, ui.max);
    range_->setValues(modulation.min * ui.scale, modulation.max * ui.scale);
    attack_->setValue(modulation.attackMs);
    release_->setValue(modulation.releaseMs);
}

void ModulationTile::fillProps(const std::vector<AnimProp>& offered) {
    if (offered == listedProps_) return;
    listedProps_ = offered;
    const auto l10n = LocalizationScope::nearest(this);
    // Clearing and refilling moves the current index several times; the signals of those steps are
    // held back.
    const QSignalBlocker blocker(prop_);
    prop_->clear();
    // Without a localization the property's name stands in as the label until retranslate()
    // replaces it. The name is also the key that byName() reads back.
    for (const AnimProp& prop : offered) prop_->addItem(l10n ? prop.label(*l10n) : prop.name(), prop.name());
    // clear() dropped the selection, and show() may return before setting it again when only the
    // list changed.
    if (modulation_) prop_->setCurrentIndex(std::max(prop_->findData(modulation_->prop.name()), 0));
}

void ModulationTile::fillTracks(const std::vector<AudioTrackPtr>& tracks) {
    // The first check spares building the comparison list when the tracks are the ones already
    // held. The count matters for a scene without tracks: both lists are empty and equal from the
    // start, and the live input's entry would otherwise not be added.
    if (tracks == tracks_ && follow_->count() > 0) return;
    tracks_ = tracks;
    std::vector<std::pair<QString, QString>> listed;
    // Holds just what the list displays, so a track that differs only in its clips causes no
    // rebuild. The prefix makes a change between input and file count, as the icon depends on it.
    for (const AudioTrackPtr& track : tracks) listed.emplace_back(track->id, (track->input ? QStringLiteral("in:") : QString()) + track->name);
    if (listed == listedTracks_ && follow_->count() > 0) return;
    listedTracks_ = listed;
    const auto l10n = LocalizationScope::nearest(this);
    const QSignalBlocker blocker(follow_);
    follow_->clear();
    // Has to be the first entry: show() and retranslate() address the live input as index 0.
    follow_->addItem(brivonIcon(QStringLiteral("mic")), l10n ? l10n->modulationLiveInput() : QString(), QString());
    for (const AudioTrackPtr& track : tracks)
        follow_->addItem(brivonIcon(track->input ? QStringLiteral("input-socket") : QStringLiteral("music-note")), track->name, track->id);
    if (modulation_) follow_->setCurrentIndex(std::max(modulation_->track ? follow_->findData(*modulation_->track) : 0, 0));
}

void ModulationTile::showMeter(double envelope, const QString& warning) {
    meter_->setLevel(envelope);
    // Set only when it differs, as this runs on every refresh of the section and a new text would
    // make the label lay itself out again.
    if (warning_->text() != warning) warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
}

bool ModulationTile::event(QEvent* event) {
    // Placed in a view tree, or shown there, the widget takes the tree's language.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) retranslate();
    return QFrame::event(event);
}

void ModulationTile::retranslate() {
    const auto l10n = LocalizationScope::nearest(this);
    if (!l10n) return;
    // Labels are rewritten in place from each item's data, which keeps the selection and needs no
    // signal blocker.
    for (int i = 0; i < source_->count(); ++i)
        source_->setItemText(i, audioSourceLabel(static_cast<AudioSource>(source_->itemData(i).toInt()), *l10n));
    for (int i = 0; i < prop_->count(); ++i)
        if (const auto prop = AnimProp::byName(prop_->itemData(i).toString())) prop_->setItemText(i, prop->label(*l10n));
    // The list is still empty when the constructor calls this. Only the first entry is translated,
    // since the others show the tracks' own names.
    if (follow_->count() > 0) follow_->setItemText(0, l10n->modulationLiveInput());
    remove_->setToolTip(l10n->modulationRemove());
    remove_->setAccessibleName(l10n->modulationRemove());
    followLabel_->setText(l10n->modulationFollow());
    modeButton(ModulationMode::set)->setText(l10n->modulationModeSet());
    modeButton(ModulationMode::add)->setText(l10n->modulationModeAdd());
    rangeLabel_->setText(l10n->modulationRange());
    smoothing_->setText(l10n->modulationSmoothing());
    attack_->setLabel(l10n->modulationAttack());
    release_->setLabel(l10n->modulationRelease());
}

}  // namespace brivon
