/*
 * Builds the signed-out page once in the constructor and runs sign-in attempts from its buttons. A
 * click goes to run(), which marks the screen busy, starts the attempt at the auth controller and
 * follows its future without blocking. When that ends, a failure other than a cancellation becomes
 * a message, and the buttons are enabled again. setBusy() changes busy_ together with the widgets
 * that depend on it, and retranslate() sets the page's texts, so a change of language needs no
 * rebuilding.
 */
#include "AuthWelcomeScreen.h"

#include "auth/AppleSignIn.h"
#include "auth/AuthController.h"
#include "auth/AuthErrorMessage.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "media/MediaStoreNotifier.h"
#include "state/WhenFinished.h"
#include "theme/BrivonColors.h"
#include "theme/BrivonIcons.h"
#include "widgets/SnackBar.h"
#include "theme/SvgPicture.h"
#include "theme/ThemeStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace brivon {

namespace {


QLabel* textLine(const char* textStyle, QWidget* parent) {
    QLabel* label = styledLabel(textStyle, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A null variant leaves the property unset, as for the sign-in button.
QPushButton* button(const char* variant, const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    if (variant) button->setProperty("variant", QString::fromLatin1(variant));
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

AuthWelcomeScreen::AuthWelcomeScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setProperty("page", true);

    auto* column = new QWidget;
    column->setMaximumWidth(columnWidth);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);

    const QString symbol = container_.read(assetFolderProvider) + QStringLiteral("/brand/brivon-symbol.svg");
    items->addWidget(new SvgPicture(symbol, 56, column), 0, Qt::AlignHCenter);
    items->addSpacing(12);
    title_ = textLine("titleLarge", column);
    subtitle_ = textLine("secondary", column);
    items->addWidget(title_);
    items->addWidget(subtitle_);
    items->addSpacing(20);

    signIn_ = button(nullptr, "signIn", column);
    signIn_->setIcon(brivonIcon(QStringLiteral("sign-in"), brivonColors::onPrimary));
    apple_ = button("outlined", "continueWithApple", column);
    // Linux has no Sign in with Apple.
    apple_->setVisible(container_.read(appleSignInProvider)->isAvailable());
    createAccount_ = button("text", "createAccount", column);
    items->addWidget(signIn_);
    items->addWidget(apple_);
    items->addWidget(createAccount_);
    items->addSpacing(4);
    note_ = textLine("caption", column);
    items->addWidget(note_);

    waiting_ = new QWidget(column);
    auto* waitingLayout = new QVBoxLayout(waiting_);
    waitingLayout->setContentsMargins(0, 8, 0, 0);
    waitingLayout->setSpacing(8);
    progress_ = new QProgressBar(waiting_);
    // An empty range turns the bar into a busy indicator, as the length of a sign-in is not known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    waitingText_ = textLine("secondary", waiting_);
    cancel_ = button("text", "cancelSignIn", waiting_);
    waitingLayout->addWidget(progress_);
    waitingLayout->addWidget(waitingText_);
    waitingLayout->addWidget(cancel_, 0, Qt::AlignHCenter);
    waiting_->hide();
    items->addWidget(waiting_);

    items->addSpacing(12);
    terms_ = textLine("caption", column);
    terms_->setProperty("dim", true);
    items->addWidget(terms_);

    // The column in the middle of a page that scrolls when it is too short for it.
    auto* content = new QWidget;
    content->setProperty("page", true);
    auto* centred = new QGridLayout(content);
    centred->setContentsMargins(24, 24, 24, 24);
    centred->addWidget(column, 1, 1);
    // Equal stretch above and below the column's row shares the spare height evenly and so centres
    // it.
    centred->setRowStretch(0, 1);
    centred->setRowStretch(2, 1);
    // The column takes its whole width before the sides take the rest.
    centred->setColumnStretch(0, 1);
    // The column grows until its maximum of 420 stops it: an inner width of 1000 leaves 580 for
    // the sides, 290 each.
    centred->setColumnStretch(1, 1000);
    centred->setColumnStretch(2, 1);
    auto* scroll = new QScrollArea(this);
    // Lets content fill the viewport, which gives the stretch rows and columns room to share;
    // otherwise it would stay at its size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    message_ = new SnackBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);

    connect(signIn_, &QPushButton::clicked, this, [this] { run(false); });
    connect(createAccount_, &QPushButton::clicked, this, [this] { run(false); });
    connect(apple_, &QPushButton::clicked, this, [this] { run(true); });
    // Only asks the controller to stop. The screen stays busy until the attempt's future ends,
    // which is where setBusy(false) runs.
    connect(cancel_, &QPushButton::clicked, this, [this] { container_.notifier(authProvider).cancelSignIn(); });

    // This subscription covers later changes of language; the direct call below fills the texts
    // the first time.
    l10n_ = container_.listen(l10nProvider, [this](const auto&) { retranslate(); });
    retranslate();
}

AuthWelcomeScreen::~AuthWelcomeScreen() = default;

QString AuthWelcomeScreen::message() const {
    return message_->text();
}

void AuthWelcomeScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->authWelcomeTitle());
    subtitle_->setText(l10n->authWelcomeSubtitle());
    signIn_->setText(l10n->authSignInButton());
    apple_->setText(l10n->authContinueWithApple());
    createAccount_->setText(l10n->authCreateAccount());
    note_->setText(l10n->authAccountNote());
    waitingText_->setText(l10n->authWaitingForBrowser());
    cancel_->setText(l10n->cancelButton());
    terms_->setText(l10n->authTerms());
}

void AuthWelcomeScreen::run(bool apple) {
    // One attempt at a time: a call while one runs is dropped, not queued.
    if (busy_) return;
    setBusy(true);
    AuthController& controller = container_.notifier(authProvider);
    const QString language = AppLocalizations::of(this)->localeCode();
    QFuture<void> attempt;
    try {
        attempt = apple ? controller.signInWithApple(language) : controller.signIn(language);
    } catch (...) {
        // A throw before there is a future is made into a failed one, so it takes the same path
        // below and the screen does not stay busy.
        attempt = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // Nothing more once the screen is gone: the gate has moved on.
    state::whenFinished(attempt, this, [this](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it rethrows the failure
            // stored in it.
            done.waitForFinished();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!isSignInCancellation(error)) showMessage(authErrorMessage(this, error));
        }
        setBusy(false);
    });
}

void AuthWelcomeScreen::setBusy(bool busy) {
    // Changed first, so a slot on busyChanged reads the new value from isBusy().
    busy_ = busy;
    // cancel_ is left out, since it must work during an attempt.
    for (QPushButton* each : {signIn_, apple_, createAccount_}) each->setEnabled(!busy);
    // The dark icon of the filled button would vanish on the disabled one.
    signIn_->setIcon(brivonIcon(QStringLiteral("sign-in"), busy ? brivonColors::onSurfaceVariant : brivonColors::onPrimary));
    waiting_->setVisible(busy);
    emit busyChanged(busy);
}

void AuthWelcomeScreen::showMessage(const QString& text) {
    message_->showMessage(text);
}

}  // namespace brivon
