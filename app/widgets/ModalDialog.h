#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

namespace brivon {

// Closes `dialog` (and any dialog open over it) when `opener` is destroyed.
void closeWithOpener(QDialog& dialog, QObject& opener);

// A modal dialog on the heap, shown with exec() behind a guard and deleted with its holder. Its
// parent is its opener's home (DialogHome::of): a page that goes takes it away while it waits.
// A dialog whose answer is read by its opener's own code answers to it: it closes when the
// opener goes, and has no answer then.
template <class D>
class ModalDialog {
public:
    explicit ModalDialog(D* dialog) : dialog_(dialog) {}
    ~ModalDialog() { delete dialog_.data(); }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    D* operator->() const { return dialog_.data(); }
    D& operator*() const { return *dialog_; }
    D* get() const { return dialog_.data(); }

    void answerTo(QObject* opener) {
        if (!opener) return;
        opener_ = opener;
        answersToOpener_ = true;
        closeWithOpener(*dialog_, *opener);
    }

    // Shows the dialog and waits: its result, or none when it or its opener was taken away meanwhile.
    std::optional<int> exec() {
        const int answer = dialog_->exec();
        if (!dialog_ || (answersToOpener_ && !opener_)) return std::nullopt;
        return answer;
    }
    // Shows the dialog and waits: true when it was accepted and is still there to be read.
    bool accepted() { return exec() == QDialog::Accepted; }

private:
    QPointer<D> dialog_;
    QPointer<QObject> opener_;
    bool answersToOpener_ = false;
};

}  // namespace brivon
