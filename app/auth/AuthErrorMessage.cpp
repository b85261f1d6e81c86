#include "AuthErrorMessage.h"

#include "ApiException.h"
#include "AppleSignIn.h"
#include "KelAuthException.h"
#include "WebAuthFlowError.h"
#include "l10n/AppLocalizations.h"

namespace brivon {

QString authErrorMessage(const AppLocalizations& l10n, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& failure) {
        return failure.statusCode() == 0 ? l10n.authNoConnection() : l10n.authError(failure.code());
    } catch (const KelAuthException& failure) {
        switch (failure.kind()) {
        case KelAuthError::cancelled:
            return l10n.authCancelled();
        case KelAuthError::network:
            return l10n.authNoConnection();
        default:
            return l10n.authErrorGeneric(failure.detail().value_or(kelAuthErrorName(failure.kind())));
        }
    } catch (const WebAuthFlowError&) {
        // The flow's only failure besides a cancellation, which reaches here as KelAuthException.
        return l10n.authNoBrowser();
    } catch (const std::exception& failure) {
        return l10n.authErrorGeneric(QString::fromUtf8(failure.what()));
    } catch (...) {
        return l10n.authErrorGeneric(QStringLiteral("?"));
    }
}

QString authErrorMessage(const QWidget* context, const std::exception_ptr& error) {
    return authErrorMessage(*AppLocalizations::of(context), error);
}

bool isSignInCancellation(const std::exception_ptr& error) {
    try {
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
