/*
 * Turns a stored failure into the one line shown to the user, by rethrowing it and letting the
 * catch clauses sort it by type. Product API failures are split by status code and platform
 * sign-in failures by kind; whatever matches no clause goes to the localisation as an exception.
 * The view overload looks up the localisations and delegates. The cancellation test sorts the same
 * way but also knows the Apple request's exception.
 */
#include "AuthErrorMessage.h"

#include "ApiException.h"
#include "AppleSignIn.h"
#include "KelAuthException.h"
#include "WebAuthFlowError.h"
#include "l10n/AppLocalizations.h"
#include "state/ErrorText.h"

#include <QDebug>

namespace brivon {

QString authErrorMessage(const AppLocalizations& l10n, const std::exception_ptr& error) {
    // The user reads a sentence for the kind of failure; the detail is for the log.
    qWarning().noquote() << "[auth] falha mostrada:" << state::errorText(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& failure) {
        // Status 0 is shown as a missing connection; another status, such as 500, shows the
        // failure's code instead.
        return failure.statusCode() == 0 ? l10n.authNoConnection() : l10n.authError(failure.code());
    } catch (const KelAuthException& failure) {
        switch (failure.kind()) {
        case KelAuthError::cancelled:
            return l10n.authCancelled();
        case KelAuthError::network:
            return l10n.authNoConnection();
        case KelAuthError::rejected:
            return l10n.authErrorGeneric(l10n.failure(FailureKind::AccountRefused));
        case KelAuthError::sessionExpired:
            return l10n.authErrorGeneric(l10n.failure(FailureKind::SessionExpired));
        case KelAuthError::invalidResponse:
            return l10n.authErrorGeneric(l10n.failure(FailureKind::AccountAnswerInvalid));
        }
        // Reached only by a kind outside the enumerators, since each listed case returns.
        return l10n.authErrorGeneric(l10n.failure(FailureKind::Unexpected));
    } catch (const WebAuthFlowError&) {
        // The flow's only failure besides a cancellation, which reaches here as KelAuthException.
        return l10n.authNoBrowser();
    } catch (...) {
        return l10n.authErrorGeneric(l10n.failure(std::current_exception()));
    }
}

QString authErrorMessage(const QWidget* context, const std::exception_ptr& error) {
    return authErrorMessage(*AppLocalizations::of(context), error);
}

bool isSignInCancellation(const std::exception_ptr& error) {
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const KelAuthException& failure) {
        return failure.kind() == KelAuthError::cancelled;
    } catch (const AppleSignInException& failure) {
        return failure.reason() == AppleSignInException::Reason::cancelled;
    } catch (...) {
        return false;
    }
}

}  // namespace brivon
