#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

namespace brivon {

// A modal dialog on the heap, shown with exec() behind a guard and deleted with its holder. Its
// parent is its opener's home (DialogHome::of): a page that goes takes it away while it waits, and
// whatever the caller reads of its opener after the wait is reached through a guard of its own.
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

    // Shows the dialog and waits: its result, or none when it was taken away meanwhile.
    std::optional<int> exec() {
        const int answer = dialog_->exec();
        if (!dialog_) return std::nullopt;
        return answer;
    }
    // Shows the dialog and waits: true when it was accepted and is still there to be read.
    bool accepted() { return exec() == QDialog::Accepted; }

private:
    QPointer<D> dialog_;
};

}  // namespace brivon
