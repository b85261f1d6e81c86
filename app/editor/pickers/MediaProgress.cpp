/*
 * Shows a modal note for a job that outlasts a short delay. The constructor starts a single-shot
 * timer, whose timeout builds the note; finish() stops the timer and removes a note already on
 * screen. The destructor calls finish() too, so it has to work when run twice.
 */
#include "MediaProgress.h"

#include "widgets/BusySpinner.h"
#include "l10n/AppLocalizations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace brivon {

namespace {

// Stays until the job closes it.
class ProgressNote : public QDialog {
public:
    explicit ProgressNote(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {}
    // QDialog sends Escape and window close requests through reject(), so an empty one leaves
    // done() as the way out.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
    }
};

}  // namespace

MediaProgress::MediaProgress(QWidget* view) : view_(view) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &MediaProgress::showNote);
    timer_.start(delayMs);
}

MediaProgress::~MediaProgress() {
    finish();
}

void MediaProgress::finish() {
    done_ = true;
    timer_.stop();
    if (dialog_) {
        // done() does not go through the emptied reject(). The deletion clears the QPointer, so a
        // second finish() skips this block.
        dialog_->done(QDialog::Accepted);
        delete dialog_.data();
    }
}

void MediaProgress::showNote() {
    // The view may have been destroyed during the delay; the QPointer is then null and no note is
    // built.
    if (done_ || !view_) return;
    auto* note = new ProgressNote(view_);
    note->setWindowModality(Qt::ApplicationModal);
    note->setAccessibleName(AppLocalizations::of(view_)->importingMedia());
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    row->addWidget(new BusySpinner(22, note));
    row->addWidget(new QLabel(AppLocalizations::of(view_)->importingMedia(), note));
    dialog_ = note;
    note->show();
}

}  // namespace brivon
