#pragma once

#include <QUrl>

namespace brivon {

// The account's pages on the platform's web site.
struct KelAccountLinks {
    QUrl security;
    QUrl deletion;

    static KelAccountLinks on(const QUrl& accountBase) {
        return {.security = accountBase.resolved(QUrl(QStringLiteral("/security"))),
                .deletion = accountBase.resolved(QUrl(QStringLiteral("/account/delete")))};
    }
};

}  // namespace brivon
