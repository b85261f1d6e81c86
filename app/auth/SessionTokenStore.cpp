/*
 * Turns KelTokens into JSON text and back, kept under a single key of the SessionStore. Reading
 * also tidies up: text that cannot be turned into tokens is removed, so the next read finds
 * nothing there.
 */
#include "SessionTokenStore.h"

#include "SessionStore.h"
#include "state/Chain.h"

#include <QJsonDocument>

namespace brivon {

QFuture<std::optional<KelTokens>> SessionTokenStore::read() {
    return state::then(store_->read(key), &context_, [this](QFuture<std::optional<QString>> done) {
        const std::optional<QString> text = done.result();
        if (!text) return QtFuture::makeReadyFuture(std::optional<KelTokens>());
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (document.isObject())
            if (auto tokens = KelTokens::fromJson(document.object())) return QtFuture::makeReadyFuture(tokens);
        // The answer waits for the removal, so a write that the caller starts after it cannot be
        // deleted by it. If the removal fails, the caller gets that failure instead of "none".
        return state::then(store_->remove(key), &context_, [](QFuture<void> removed) {
            removed.waitForFinished();
            return std::optional<KelTokens>();
        });
    });
}

QFuture<void> SessionTokenStore::write(const KelTokens& tokens) {
    return store_->write(key, QString::fromUtf8(QJsonDocument(tokens.toJson()).toJson(QJsonDocument::Compact)));
}

QFuture<void> SessionTokenStore::clear() {
    return store_->remove(key);
}

}  // namespace brivon
