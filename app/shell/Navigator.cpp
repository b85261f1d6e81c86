/*
 * Keeps pages in a stacked widget it does not own and pairs each page it adds with a promise. Both
 * a pop and the page's destruction finish that promise, whichever comes first. Once the stack is
 * gone, nothing can be shown or popped.
 */
#include "Navigator.h"

#include "widgets/DialogHome.h"

#include <algorithm>

namespace brivon {

const state::Provider<std::shared_ptr<Navigator>> navigatorKeyProvider{
    "navigatorKey", [](state::Ref&) { return std::make_shared<Navigator>(); }};

QFuture<void> Navigator::push(QWidget* page) {
    if (!pages_) {
        delete page;
        return QtFuture::makeReadyFuture();
    }
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    QObject::connect(page, &QObject::destroyed, [closed] {
        if (!closed->future().isFinished()) closed->finish();
    });
    // Drops entries whose page was destroyed without a pop; the destroyed handler holds its own
    // reference to the promise, so nothing is lost.
    std::erase_if(waits_, [](const Wait& wait) { return !wait.page; });
    waits_.push_back({page, closed});
    // Its dialogs go with it, and outlive the relayouts of what it holds.
    DialogHome::install(*page);
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    page->setFocus();
    return closed->future();
}

bool Navigator::canPop() const {
    return pages_ && pages_->count() > 1;
}

bool Navigator::pop() {
    if (!canPop()) return false;
    pop(top());
    return true;
}

void Navigator::finishWait(QWidget* page) {
    const auto found = std::find_if(waits_.begin(), waits_.end(), [page](const Wait& wait) { return wait.page == page; });
    if (found == waits_.end()) return;
    // Copied out and erased first, so a continuation that pushes or pops meets a list without this
    // entry.
    const std::shared_ptr<QPromise<void>> closed = found->closed;
    waits_.erase(found);
    if (!closed->future().isFinished()) closed->finish();
}

void Navigator::popToFirst() {
    while (pop()) {
    }
}

QWidget* Navigator::top() const {
    return pages_ && pages_->count() > 0 ? pages_->widget(pages_->count() - 1) : nullptr;
}

void Navigator::pop(QWidget* page) {
    // An index of 0 is the first page and -1 one not in the stack; both stay untouched.
    if (!pages_ || !page || pages_->indexOf(page) <= 0) return;
    const bool shown = pages_->currentWidget() == page;
    pages_->removeWidget(page);
    if (shown) pages_->setCurrentIndex(pages_->count() - 1);
    page->hide();
    finishWait(page);
    page->deleteLater();
}

void withNavigator(const Navigator& navigator, const std::function<void(QWidget&)>& open) {
    if (QWidget* context = navigator.currentContext()) open(*context);
}

}  // namespace brivon
