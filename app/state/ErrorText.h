#pragma once

#include <QString>

#include <exception>

namespace brivon::state {

// The developer message of a caught failure, for logs and the notices that append it.
inline QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erro desconhecido");
    }
}

}  // namespace brivon::state
