#include "Navigator.h"

namespace brivon {

const state::Provider<std::shared_ptr<Navigator>> navigatorKeyProvider{
    "navigatorKey", [](state::Ref&) { return std::make_shared<Navigator>(); }};

void Navigator::push(QWidget* page) {
    if (!pages_) {
        delete page;
        return;
    }
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
}

void Navigator::popToFirst() {
    if (!pages_) return;
    while (pages_->count() > 1) {
        QWidget* top = pages_->widget(pages_->count() - 1);
        pages_->removeWidget(top);
        top->deleteLater();
    }
    pages_->setCurrentIndex(0);
}

void Navigator::pop(QWidget* page) {
    if (pages_) {
        const int index = pages_->indexOf(page);
        if (index > 0 && pages_->currentWidget() == page) pages_->setCurrentIndex(index - 1);
        pages_->removeWidget(page);
    }
    page->hide();
    page->deleteLater();
}

void withNavigator(const Navigator& navigator, const std::function<void(QWidget&)>& open) {
    if (QWidget* context = navigator.currentContext()) open(*context);
}

}  // namespace brivon
