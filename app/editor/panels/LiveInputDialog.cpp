/*
 * Runs the modal form that turns a list of audio devices into one live-input choice.
 * showLiveInputDialog gets the list from the host in a nested event loop, then runs the dialog and
 * reads choice() once it is accepted. Inside the dialog, device_ and channels_ hold the current
 * pick: a new device resets the channels and refills their box, and either pick renews the
 * suggested name until the user types one. Rows of the channel box and entries of choices_ share
 * their indexes, so fillChannels rebuilds both together.
 */
#include "LiveInputDialog.h"

#include "audio/AudioInputController.h"
#include "widgets/DialogButtons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "widgets/WheelOnlyWithFocus.h"
#include "l10n/AppLocalizations.h"
#include "platform/HostMessenger.h"
#include "state/Container.h"
#include "state/WhenFinished.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {

constexpr int columnWidth = 360;
// The combo box's padding, border and arrow.
constexpr int comboChrome = 64;

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("textStyle", QStringLiteral("caption"));
    return label;
}

}  // namespace

// Four channels give {}, {0, 1}, {2, 3}, {0}, {1}, {2}, {3}; two give {}, {0}, {1}; none or one
// gives just {}. The empty list is there for every count, so row 0 can serve as the fallback.
std::vector<std::vector<int>> channelChoices(int count) {
    std::vector<std::vector<int>> choices{{}};
    // An odd last channel gets no pair: with five, the pairs end at {2, 3} and channel 4 is
    // offered only as a single.
    if (count >= 4)
        for (int first = 0; first + 1 < count; first += 2) choices.push_back({first, first + 1});
    if (count >= 2)
        for (int channel = 0; channel < count; ++channel) choices.push_back({channel});
    return choices;
}

// The body reads devices_, since the parameter has been moved from.
LiveInputDialog::LiveInputDialog(std::vector<AudioDevice> devices, AudioTrackPtr existing, QWidget* parent)
    : QDialog(parent), devices_(std::move(devices)) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->liveInputTitle());
    setModal(true);

    const std::optional<AudioTrackInput> input = existing ? existing->input : std::nullopt;
    // A device that is no longer listed under its id gives way to the first one. The stored
    // channels are kept, and fillChannels shows them if the device offers that choice.
    const auto listed = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const AudioDevice& d) { return input && input->device == d.id; });
    if (listed != devices_.end())
        device_ = *listed;
    else if (!devices_.empty())
        device_ = devices_.front();
    if (input) channels_ = input->channels;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(l10n->liveInputTitle(), this);
    title->setProperty("textStyle", QStringLiteral("titleMedium"));
    layout->addWidget(title);

    // Without devices the boxes and the name field are never built and stay null.
    if (devices_.empty()) {
        layout->addWidget(new QLabel(l10n->liveInputNoDevice(), this));
    } else {
        auto* hint = new QLabel(l10n->liveInputHint(), this);
        hint->setProperty("textStyle", QStringLiteral("caption"));
        hint->setWordWrap(true);
        hint->setFixedWidth(columnWidth);
        layout->addWidget(hint);

        deviceBox_ = new QComboBox(this);
        WheelOnlyWithFocus::install(deviceBox_);
        deviceBox_->setFixedWidth(columnWidth);
        deviceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The box draws its text unshortened: long names are cut with an ellipsis here, in the
        // font the style gives it.
        deviceBox_->ensurePolished();
        const QFontMetrics metrics = deviceBox_->fontMetrics();
        for (const AudioDevice& device : devices_) {
            const QString text = l10n->liveInputDeviceEntry(device.name, device.channels);
            deviceBox_->addItem(metrics.elidedText(text, Qt::ElideRight, columnWidth - comboChrome), device.id);
            // The tooltip carries the full text, as the row itself is cut to 360 - 64 = 296
            // pixels.
            deviceBox_->setItemData(deviceBox_->count() - 1, text, Qt::ToolTipRole);
        }
        // device_ was copied from this list, so the search finds its row.
        deviceBox_->setCurrentIndex(int(std::distance(devices_.begin(), std::find(devices_.begin(), devices_.end(), *device_))));
        deviceBox_->setAccessibleName(l10n->liveInputDevice());
        layout->addWidget(fieldLabel(l10n->liveInputDevice(), this));
        layout->addWidget(deviceBox_);

        channelBox_ = new QComboBox(this);
        WheelOnlyWithFocus::install(channelBox_);
        channelBox_->setFixedWidth(columnWidth);
        channelBox_->setAccessibleName(l10n->liveInputChannels());
        layout->addWidget(fieldLabel(l10n->liveInputChannels(), this));
        layout->addWidget(channelBox_);
        // Needs device_, channels_ and the box in place.
        fillChannels();

        nameField_ = new QLineEdit(existing ? existing->name : suggestedName(), this);
        // With the cursor at the start, a long name shows its beginning rather than its end.
        nameField_->setCursorPosition(0);
        nameField_->setFixedWidth(columnWidth);
        nameField_->setAccessibleName(l10n->liveInputTrackName());
        layout->addWidget(fieldLabel(l10n->liveInputTrackName(), this));
        layout->addWidget(nameField_);
        // An existing track's name counts as typed, so another device or channel choice leaves it
        // alone.
        nameEdited_ = existing != nullptr;

        // These signals fire on user input only: setCurrentIndex in fillChannels does not come
        // back through pickChannels, and setText in suggest does not mark the name as edited.
        connect(deviceBox_, &QComboBox::activated, this, &LiveInputDialog::pickDevice);
        connect(channelBox_, &QComboBox::activated, this, &LiveInputDialog::pickChannels);
        connect(nameField_, &QLineEdit::textEdited, this, [this] { nameEdited_ = true; });
    }

    const DialogButtons buttons =
        makeDialogButtons(*this, l10n->cancelButton(), existing ? l10n->saveButton() : l10n->liveInputAdd());
    confirm_ = buttons.confirm;
    confirm_->setEnabled(device_.has_value());
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addSpacing(4);
    layout->addLayout(buttons.row);
}

// Selects the row that matches channels_, or row 0 when the device has no such choice: {2, 3} is
// row 2 with four channels, but falls back to all channels with two.
void LiveInputDialog::fillChannels() {
    choices_ = channelChoices(device_ ? device_->channels : 0);
    channelBox_->clear();
    for (const std::vector<int>& choice : choices_) channelBox_->addItem(channelsLabel(choice));
    const auto shown = std::find(choices_.begin(), choices_.end(), channels_);
    channelBox_->setCurrentIndex(shown == choices_.end() ? 0 : int(std::distance(choices_.begin(), shown)));
}

void LiveInputDialog::pickDevice(int index) {
    if (index < 0 || index >= int(devices_.size())) return;
    device_ = devices_[std::size_t(index)];
    // Cleared before the refill so that the new device starts on all channels; suggest comes last
    // because it reads both the device and the channels.
    channels_.clear();
    fillChannels();
    suggest();
}

void LiveInputDialog::pickChannels(int index) {
    if (index < 0 || index >= int(choices_.size())) return;
    channels_ = choices_[std::size_t(index)];
    suggest();
}

void LiveInputDialog::suggest() {
    if (nameEdited_) return;
    nameField_->setText(suggestedName());
    nameField_->setCursorPosition(0);
}

// Channels count from 0 in the data and from 1 on screen: {2, 3} is shown as 3 and 4. First and
// last are enough, as choices hold two channels at most.
QString LiveInputDialog::channelsLabel(const std::vector<int>& channels) const {
    const auto l10n = AppLocalizations::of(this);
    if (channels.empty()) return l10n->liveInputAllChannels();
    if (channels.size() == 1) return l10n->channelN(channels.front() + 1);
    return l10n->channelPair(channels.front() + 1, channels.back() + 1);
}

// All channels give the bare device name; a narrower choice is appended after a dot.
QString LiveInputDialog::suggestedName() const {
    if (!device_) return AppLocalizations::of(this)->liveInputSuggested();
    if (channels_.empty()) return device_->name;
    const AudioTrackInput input{.channels = channels_};
    return device_->name + QStringLiteral(" · ") + input.channelsLabel();
}

std::optional<LiveInputChoice> LiveInputDialog::choice() const {
    // This test also guards the widgets below, which exist only when there is a device.
    if (!device_) return std::nullopt;
    // A blank name, or one of spaces only, falls back to the suggestion.
    const QString typed = nameField_->text().trimmed();
    // A box without a current row reports -1, which becomes row 0, all channels.
    const int shown = std::max(channelBox_->currentIndex(), 0);
    return LiveInputChoice{.name = typed.isEmpty() ? suggestedName() : typed,
                           .input = {.device = device_->id,
                                     .deviceName = device_->name,
                                     .channels = choices_.at(std::size_t(shown))}};
}

std::optional<LiveInputChoice> showLiveInputDialog(QWidget* opener, state::Container& container, AudioTrackPtr existing) {
    // The choice is applied to the show: the dialog answers to the opener's page, which a relayout
    // does not replace.
    QWidget* const view = DialogHome::of(opener);
    // The view can be destroyed while the nested loop runs, so it is tracked before the wait.
    const QPointer<QWidget> alive(view);
    const ui::Messenger messenger = container.read(hostMessengerProvider);
    std::vector<AudioDevice> devices;
    // When not connected, the list stays empty and the dialog opens with its no-device text.
    if (messenger.isConnected()) {
        // The host answers through the event loop; a view that goes away ends the wait.
        QEventLoop wait;
        bool answered = false;
        state::whenFinished(AudioInputController::devices(messenger), &wait,
                            [&](QFuture<std::vector<AudioDevice>> listed) {
                                devices = listed.result();
                                answered = true;
                                wait.quit();
                            });
        QObject::connect(view, &QObject::destroyed, &wait, &QEventLoop::quit);
        // An answer that came before this point has already called quit, which does nothing to a
        // loop that has not started; exec would then wait on.
        if (!answered) wait.exec();
        // The loop ended because the view was destroyed, not because devices arrived.
        if (!answered) return std::nullopt;
    }
    if (!alive || !alive->isVisible()) return std::nullopt;

    ModalDialog<LiveInputDialog> dialog(new LiveInputDialog(std::move(devices), std::move(existing), view));
    if (!dialog.accepted()) return std::nullopt;
    return dialog->choice();
}

}  // namespace brivon
