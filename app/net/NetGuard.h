#pragma once

#include <QDebug>

#include <exception>
#include <utility>

namespace brivon {

// Runs a handler of a network event so that nothing it throws leaves it: a bad peer must never
// end the program or wedge the event loop. What was thrown is logged under `tag`.
template <class F>
void guarded(const char* tag, F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        qWarning().noquote() << tag << "erro no tratamento:" << error.what();
    } catch (...) {
        qWarning().noquote() << tag << "erro desconhecido no tratamento";
    }
}

}  // namespace brivon
