/*
 * Lets the user adjust a quad over a reference photo, by dragging, by automatic detection or by
 * taking the whole photo. The working quad lives in the picker area, and all three ways change it
 * there, so quad() reads the current state at any time. Photo loading and detection run as futures
 * tied to the dialog, and their results are applied when they arrive. The free function at the end
 * runs the dialog and hands the quad back only when it was accepted.
 */
#include "QuadPickerDialog.h"

#include "QuadPickerArea.h"
#include "ReferenceFile.h"
#include "UiImageLoader.h"
#include "widgets/BusySpinner.h"
#include "widgets/DialogButtons.h"
#include "widgets/DialogHome.h"
#include "widgets/ModalDialog.h"
#include "l10n/AppLocalizations.h"
#include "model/Finite.h"
#include "platform/SurfaceDetector.h"
#include "state/Container.h"
#include "state/ErrorText.h"
#include "state/WhenFinished.h"
#include "theme/BrivonIcons.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {
constexpr int wandIconSize = 18;
constexpr int detectSpinnerSize = 16;
// Corners run from the top left to the top right, bottom right and bottom left, which are the
// numbers 1 to 4 on screen.
const Quad unitSquare{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
}  // namespace

// Points that do not form a quad, or that contain a non-finite coordinate, are replaced by the
// whole photo, so the area starts with corners that can be drawn and grabbed.
Quad QuadPickerDialog::startQuad(const std::vector<QPointF>& points) {
    const std::optional<Quad> quad = quadOf(points);
    if (!quad || !std::all_of(quad->begin(), quad->end(), [](const QPointF& p) { return isFinite(p); }))
        return unitSquare;
    return *quad;
}

QuadPickerDialog::QuadPickerDialog(state::Container& container, const QString& title, const QString& hint,
                                   const std::vector<QPointF>& start, const QString& photoPath, QWidget* parent)
    : QDialog(parent), container_(container), photoFile_(referenceFile(container, photoPath)) {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(dialogWidth);

    QVBoxLayout* layout = beginDialogColumn(*this, title, 0);
    layout->addSpacing(12);
    auto* hintLabel = new QLabel(hint, this);
    hintLabel->setProperty("textStyle", QStringLiteral("caption"));
    hintLabel->setWordWrap(true);
    layout->addWidget(hintLabel);
    layout->addSpacing(12);
    area_ = new QuadPickerArea(startQuad(start), this);
    layout->addWidget(area_);
    layout->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    detect_ = new QPushButton(brivonIcon(QStringLiteral("magic-wand"), brivonColors::onPrimary), l10n->quadPickerDetect(), this);
    detect_->setIconSize(QSize(wandIconSize, wandIconSize));
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
    // start a detection instead of confirming.
    detect_->setAutoDefault(false);
    detectSpinner_ = new BusySpinner(detectSpinnerSize, detect_);
    detectSpinner_->hide();
    wholePhoto_ = new QPushButton(l10n->quadPickerWholePhoto(), this);
    wholePhoto_->setProperty("variant", QStringLiteral("outlined"));
    wholePhoto_->setAutoDefault(false);
    message_ = new QLabel(this);
    message_->setProperty("textStyle", QStringLiteral("caption"));
    message_->setWordWrap(true);
    message_->hide();
    row->addWidget(detect_);
    row->addSpacing(8);
    row->addWidget(wholePhoto_);
    row->addSpacing(12);
    row->addWidget(message_, 1);
    row->addStretch();
    layout->addLayout(row);
    layout->addSpacing(16);

    const DialogButtons buttons = makeDialogButtons(*this, l10n->cancelButton(), l10n->quadPickerApply());
    apply_ = buttons.confirm;
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons.row);

    connect(detect_, &QPushButton::clicked, this, &QuadPickerDialog::detect);
    connect(wholePhoto_, &QPushButton::clicked, this, &QuadPickerDialog::useWholePhoto);

    // Without a resolved file nothing is loaded: the area keeps its spinner, and detect() reports
    // the missing path when pressed.
    if (photoFile_) {
        QFuture<QImage> loading = container_.read(uiImageLoaderProvider)->load(*photoFile_);
        state::whenFinished(loading, this, [this](QFuture<QImage> loaded) {
            // A failed or cancelled load has no result, so the count is tested before result() is
            // called; a null image is ignored as well, and the area stays in its loading state.
            if (loaded.resultCount() > 0 && !loaded.result().isNull()) {
                area_->setImage(loaded.result());
                // The area's height now follows the photo, and the dialog is resized to fit it at
                // its fixed width.
                adjustSize();
            }
        });
    }
}

const Quad& QuadPickerDialog::quad() const {
    return area_->quad();
}

QString QuadPickerDialog::message() const {
    return message_->text();
}

// An empty text hides the label, so clearing and hiding are one call.
void QuadPickerDialog::setMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

// Keeps the flag, the button and the spinner in step; detect() relies on the flag to refuse a
// second run.
void QuadPickerDialog::setBusy(bool busy) {
    busy_ = busy;
    detect_->setEnabled(!busy);
    detect_->setIcon(busy ? QIcon() : brivonIcon(QStringLiteral("magic-wand"), brivonColors::onPrimary));
    // The spinner takes the place of the removed icon. Its position is worked out on each call
    // because the button's height is settled by the layout, after construction.
    detectSpinner_->move(16, (detect_->height() - detectSpinner_->height()) / 2);
    detectSpinner_->setVisible(busy);
}

void QuadPickerDialog::useWholePhoto() {
    area_->setQuad(unitSquare);
}

void QuadPickerDialog::detect() {
    if (busy_) return;
    setBusy(true);
    // The previous outcome is cleared so that it is not read as the result of the run now
    // starting.
    setMessage({});
    const auto l10n = AppLocalizations::of(this);
    QFuture<std::vector<Quad>> detection;
    try {
        // Throwing inside the try sends a missing path through the same log and message as a
        // detection that fails to start.
        if (!photoFile_) throw std::runtime_error("[editor] foto de referência sem caminho");
        detection = SurfaceDetector::detectRectangles(container_, *photoFile_);
    } catch (...) {
        // No future will finish in this case, so the busy state has to be ended here or the button
        // would stay disabled.
        setBusy(false);
        const std::exception_ptr error = std::current_exception();
        qWarning().noquote() << "[editor] detecção no seletor de cantos falhou:" << state::errorText(error);
        setMessage(l10n->quadPickerFailed(l10n->failure(error)));
        return;
    }
    // Dropped with the dialog: a late result changes nothing.
    state::whenFinished(detection, this, [this, l10n](QFuture<std::vector<Quad>> found) {
        // Busy ends before the result is looked at, which covers success, an empty result and
        // failure alike.
        setBusy(false);
        try {
            found.waitForFinished();  // rethrows the detection's failure
            const std::vector<Quad> quads = found.resultCount() > 0 ? found.result() : std::vector<Quad>{};
            // Finding nothing leaves the working quad as it was, so corners the user has already
            // placed are kept.
            if (quads.empty()) {
                setMessage(l10n->quadPickerNothingFound());
                return;
            }
            // The first quad replaces the working one, while the message gives the full count:
            // with three found, the first is shown and the text speaks of three. The user can
            // still drag the corners afterwards.
            area_->setQuad(quads.front());
            setMessage(l10n->rectanglesFound(int(quads.size())));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qWarning().noquote() << "[editor] detecção no seletor de cantos falhou:" << state::errorText(error);
            setMessage(l10n->quadPickerFailed(l10n->failure(error)));
        }
    });
}

std::optional<Quad> showQuadPickerDialog(QWidget* view, state::Container& container, const QString& title,
                                         const QString& hint, const std::vector<QPointF>& start,
                                         const QString& photoPath) {
    // The dialog is parented to the home found for the view, while answerTo() is given the view
    // itself.
    ModalDialog<QuadPickerDialog> dialog(new QuadPickerDialog(container, title, hint, start, photoPath, DialogHome::of(view)));
    dialog.answerTo(view);
    // Any ending other than acceptance gives no quad, so the caller can tell a cancelled edit from
    // an unchanged one that was applied.
    if (!dialog.accepted()) return std::nullopt;
    return dialog->quad();
}

}  // namespace brivon
