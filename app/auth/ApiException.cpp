/*
 * Composes the what() text in the base initialiser, which runs before code and message are moved
 * into the members.
 */
#include "ApiException.h"

namespace brivon {

ApiException::ApiException(int statusCode, QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), statusCode_(statusCode),
      code_(std::move(code)), message_(std::move(message)) {}

}  // namespace brivon
