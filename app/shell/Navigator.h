#pragma once

#include "state/Provider.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <memory>

namespace brivon {

// The key of an engine's root navigator: the page stack of the root view while that view is
// mounted, nothing before or after.
class Navigator {
public:
    void attach(QStackedWidget* pages) { pages_ = pages; }
    void detach() { pages_ = nullptr; }

    // The navigator's view, or null while the root view is not mounted.
    QWidget* currentContext() const { return pages_.data(); }
    // Shows a page on top; the navigator owns it from then on. Nothing while not mounted.
    void push(QWidget* page);
    // Closes every page above the first one.
    void popToFirst();
    // Closes a page: the one below it shows again, and the page goes.
    void pop(QWidget* page);

private:
    QPointer<QStackedWidget> pages_;
};

// Calls `open` with the navigator's view when it has one; otherwise nothing.
void withNavigator(const Navigator& navigator, const std::function<void(QWidget&)>& open);

extern const state::Provider<std::shared_ptr<Navigator>> navigatorKeyProvider;

}  // namespace brivon
