/*
 * Gives sign-in failures their names and builds the exception text from kind and detail.
 */
#include "KelAuthException.h"

namespace brivon {

namespace {
// Kind `rejected` with detail "x" gives "KelAuthException(rejected: x)"; without a detail the
// colon is left out too. It runs before the members are set, as the base class needs the text
// first.
std::string textOf(KelAuthError kind, const std::optional<QString>& detail) {
    QString text = QStringLiteral("KelAuthException(") + kelAuthErrorName(kind);
    if (detail) text += QStringLiteral(": ") + *detail;
    return (text + u')').toStdString();
}
}  // namespace

QString kelAuthErrorName(KelAuthError kind) {
    switch (kind) {
    case KelAuthError::cancelled:
        return QStringLiteral("cancelled");
    case KelAuthError::rejected:
        return QStringLiteral("rejected");
    case KelAuthError::network:
        return QStringLiteral("network");
    case KelAuthError::sessionExpired:
        return QStringLiteral("sessionExpired");
    case KelAuthError::invalidResponse:
        return QStringLiteral("invalidResponse");
    }
    return {};
}

KelAuthException::KelAuthException(KelAuthError kind, std::optional<QString> detail)
    : std::runtime_error(textOf(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

}  // namespace brivon
