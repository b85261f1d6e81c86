#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace brivon {

class AppLocalizations;

// One localised line for any failure of a sign-in or an account operation.
QString authErrorMessage(const AppLocalizations& l10n, const std::exception_ptr& error);
// In the language of the view.
QString authErrorMessage(const QWidget* context, const std::exception_ptr& error);

// True for a sign-in the user called off: the browser flow or the Apple request cancelled.
bool isSignInCancellation(const std::exception_ptr& error);

}  // namespace brivon
