#pragma once

#include "state/Provider.h"

#include <QFuture>
#include <QPointer>
#include <QStackedWidget>

#include <QPromise>

#include <functional>
#include <memory>
#include <vector>

namespace brivon {

// The key of an engine's root navigator: the page stack of the root view while that view is
// mounted, nothing before or after.
class Navigator {
public:
    void attach(QStackedWidget* pages) { pages_ = pages; }
    void detach() { pages_ = nullptr; }

    // The navigator's view, or null while the root view is not mounted.
    QWidget* currentContext() const { return pages_.data(); }
    // Shows a page on top; the navigator owns it from then on. The future finishes once the page
    // has been popped (at the pop, before the page is deleted) or destroyed with the navigator's
    // view; at once while not mounted.
    QFuture<void> push(QWidget* page);
    // True while a page stands above the first one.
    bool canPop() const;
    // Removes the top page when one stands above the first; it is deleted once the current event
    // is done. False when there was nothing to pop.
    bool pop();
    // Pops every page above the first.
    void popToFirst();
    // The page on top, or null.
    QWidget* top() const;
    // Removes this page wherever it stands above the first; the one below it shows again.
    void pop(QWidget* page);

private:
    struct Wait {
        QPointer<QWidget> page;
        std::shared_ptr<QPromise<void>> closed;
    };
    void finishWait(QWidget* page);

    QPointer<QStackedWidget> pages_;
    std::vector<Wait> waits_;
};

// Calls `open` with the navigator's view when it has one; otherwise nothing.
void withNavigator(const Navigator& navigator, const std::function<void(QWidget&)>& open);

extern const state::Provider<std::shared_ptr<Navigator>> navigatorKeyProvider;

}  // namespace brivon
