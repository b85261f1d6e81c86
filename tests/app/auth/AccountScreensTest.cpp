// The sign-in gate and the welcome screen, offscreen, over the real account services.
#include "HandMadeIssuer.h"

#include "auth/ApiException.h"
#include "auth/AppleSignIn.h"
#include "auth/AuthErrorMessage.h"
#include "signin/AuthGate.h"
#include "signin/AuthSplash.h"
#include "signin/AuthWelcomeScreen.h"
#include "auth/KelAuthException.h"
#include "auth/WebAuthFlowError.h"
#include "l10n/AppLocalizations.h"
#include "l10n/LocalizationScope.h"
#include "theme/BrivonTheme.h"

#include <QDir>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The root view's part that the screens need: theme, language and the gate in front of a
// stand-in projects view.
class GateHost {
public:
    // Theme and language are put on root before the gate is made as its child, so they are in
    // place for any page the gate builds. The gate works on the world's container, so the world
    // has to be declared before the host and outlive it.
    GateHost(AccountWorld& world, const char* language = "en") {
        root.resize(1280, 800);
        buildBrivonTheme().applyTo(root);
        LocalizationScope::install(root, lookupAppLocalizations(QString::fromLatin1(language)));
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        gate = new AuthGate(
            *world.container,
            [this](state::Container&, QWidget* parent) {
                // Counts how often the gate asks for the projects view, so tests can see that it
                // is not built twice. The lambda holds this, so the host must stay where it is.
                ++projectsMade;
                return new QLabel(QStringLiteral("projects"), parent);
            },
            &root);
        layout->addWidget(gate);
        root.show();
    }

    // Null while another page is showing, because qobject_cast rejects other types. Call it only
    // when the gate is on the welcome page.
    AuthWelcomeScreen* welcome() const { return qobject_cast<AuthWelcomeScreen*>(gate->current()); }
    // Searches all levels below the gate by object name and gives null if there is no match, so
    // the page that holds the button must already exist.
    QPushButton* button(const char* name) const { return gate->findChild<QPushButton*>(QString::fromLatin1(name)); }

    QWidget root;
    // Owned by root through Qt's parent relation; nothing here deletes it.
    AuthGate* gate;
    int projectsMade = 0;
};

class AccountScreens : public ::testing::Test {
protected:
    // A session left in the keyring by another test would take the gate past the welcome page.
    void SetUp() override { AccountWorld::clearKeyring(); }
    HandMadeIssuer issuer;
};

}  // namespace

TEST_F(AccountScreens, WithoutAnIdentityServiceTheProjectsShowAtOnce) {
    AccountWorld world{QString()};
    GateHost host(world);
    // Checked before restored() is called: with no identity service there is no splash to wait
    // behind.
    EXPECT_EQ(host.gate->page(), AuthGate::Page::projects);
    world.restored();
    EXPECT_EQ(host.gate->page(), AuthGate::Page::projects);
    // The restore that follows must not build the projects view a second time.
    EXPECT_EQ(host.projectsMade, 1);
}

TEST_F(AccountScreens, TheGateFollowsTheAccountState) {
    AccountWorld world(issuer.issuer(), issuer.issuer());
    GateHost host(world);
    // The splash stays until the stored session has been looked up.
    EXPECT_EQ(host.gate->page(), AuthGate::Page::splash);
    world.restored();
    ASSERT_EQ(host.gate->page(), AuthGate::Page::welcome);
    EXPECT_FALSE(host.button("continueWithApple")->isVisible()) << "no Sign in with Apple on Linux";

    issuer.answerSignIns(world);
    world.browser.follow = false;
    host.button("signIn")->click();
    world.browserReturns();
    // The click only starts the sign-in; the page changes once the tokens and the profile have
    // been handled, so the test has to wait for it.
    ASSERT_TRUE(runUntil([&] { return host.gate->page() == AuthGate::Page::projects; }));
    EXPECT_EQ(host.projectsMade, 1);

    await(world.controller().signOut());
    // No wait is needed here: when signOut has finished, the gate has already changed its page.
    EXPECT_EQ(host.gate->page(), AuthGate::Page::welcome);
}

TEST_F(AccountScreens, WhileASignInWaitsTheButtonsRestAndCancelEndsItQuietly) {
    AccountWorld world(issuer.issuer(), issuer.issuer());
    GateHost host(world);
    world.restored();
    world.browser.follow = false;
    host.button("createAccount")->click();
    // Wait until the sign-in really depends on the browser; only then is there something to
    // cancel.
    ASSERT_TRUE(runUntil([&] { return world.kel().browser().isWaiting(); }));
    EXPECT_TRUE(host.welcome()->isBusy());
    for (const char* name : {"signIn", "createAccount"}) {
        EXPECT_FALSE(host.button(name)->isEnabled()) << name;
        // click() does nothing on a disabled button, so this must not start another sign-in.
        host.button(name)->click();
    }
    // Gives a wrongly started second sign-in the chance to open its page before the pages are
    // counted.
    drainEvents();
    EXPECT_EQ(world.browser.opened.size(), 1) << "one sign-in at a time";
    ASSERT_TRUE(host.button("cancelSignIn")->isVisible());

    host.button("cancelSignIn")->click();
    ASSERT_TRUE(runUntil([&] { return !host.welcome()->isBusy(); }));
    EXPECT_TRUE(host.button("signIn")->isEnabled());
    // The message stays empty because a cancellation is the user's own choice and not an error to
    // report.
    EXPECT_TRUE(host.welcome()->message().isEmpty()) << "a cancellation shows nothing";
}

TEST_F(AccountScreens, AnUnreachableServiceEndsTheSignInWithNoConnection) {
    AccountWorld world(QStringLiteral("http://127.0.0.1:1"));
    GateHost host(world);
    world.restored();
    host.button("signIn")->click();
    // The buttons come back after a failure, so the user can try again without a restart.
    ASSERT_TRUE(runUntil([&] { return !host.welcome()->isBusy(); }));
    EXPECT_EQ(host.welcome()->message(), "No connection. Check the internet and try again.");
    EXPECT_TRUE(host.button("signIn")->isEnabled());
}

TEST(AccountErrorMessages, OneLinePerFailure) {
    const auto en = lookupAppLocalizations("en");
    const auto pt = lookupAppLocalizations("pt");
    // The failure is taken by value with its own type, because make_exception_ptr copies the
    // static type; through a base class reference the derived part would be lost.
    const auto message = [](const AppLocalizations& l10n, auto failure) {
        return authErrorMessage(l10n, std::make_exception_ptr(failure));
    };
    EXPECT_EQ(message(*en, ApiException(409, "ACCOUNT_LINKED", "x")), "This Brivon account is already linked to another login.");
    // A code without a text of its own is shown as it is, so the user can at least pass it on.
    EXPECT_EQ(message(*en, ApiException(400, "SOMETHING_NEW", "x")), "Unexpected error (SOMETHING_NEW).");
    EXPECT_EQ(message(*en, ApiException(0, "NETWORK", "x")), "No connection. Check the internet and try again.");
    EXPECT_EQ(message(*en, KelAuthException(KelAuthError::cancelled)), "Sign-in cancelled.");
    // The detail given to the exception, here "timeout", does not appear in the text; the kind of
    // error alone chooses the line. The same holds for "state" and the Portuguese detail below.
    EXPECT_EQ(message(*en, KelAuthException(KelAuthError::network, "timeout")), "No connection. Check the internet and try again.");
    EXPECT_EQ(message(*en, KelAuthException(KelAuthError::invalidResponse, "state")),
              "Could not sign in: The account service's answer did not pass its checks.");
    EXPECT_EQ(message(*en, KelAuthException(KelAuthError::rejected)), "Could not sign in: The account service refused the request.");
    EXPECT_EQ(message(*pt, KelAuthException(KelAuthError::sessionExpired, "[auth] refresh recusado")),
              "Não foi possível entrar: Sua sessão terminou. Entre de novo.");
    // Any other exception gets a general text, and its what() is not shown.
    EXPECT_EQ(message(*en, std::runtime_error("[auth] broken")), "Could not sign in: Something went wrong.");
    EXPECT_EQ(message(*en, WebAuthFlowError("[auth] o navegador não abriu")), "Could not open your web browser to sign in.");
    EXPECT_EQ(message(*pt, KelAuthException(KelAuthError::network)), "Sem conexão. Verifique a internet e tente novamente.");

    // Both ways of signing in have their own cancellation, and each must be recognised. An
    // unavailable service or a network failure is no cancellation and still needs a message.
    EXPECT_TRUE(isSignInCancellation(std::make_exception_ptr(KelAuthException(KelAuthError::cancelled))));
    EXPECT_TRUE(isSignInCancellation(std::make_exception_ptr(AppleSignInException(AppleSignInException::Reason::cancelled, "x"))));
    EXPECT_FALSE(isSignInCancellation(std::make_exception_ptr(AppleSignInException(AppleSignInException::Reason::unavailable, "x"))));
    EXPECT_FALSE(isSignInCancellation(std::make_exception_ptr(KelAuthException(KelAuthError::network))));
}

// With BRIVON_SCREENSHOTS set to a folder, the screens as a user sees them, at the main window's
// default and smallest sizes.
TEST_F(AccountScreens, Screenshots) {
    const QString folder = qEnvironmentVariable("BRIVON_SCREENSHOTS");
    // Skipped in ordinary runs, as this test writes pictures and checks nothing.
    if (folder.isEmpty()) GTEST_SKIP() << "BRIVON_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    for (const char* language : {"en", "pt"}) {
        // An address that refuses connections makes the later sign-in fail, which gives the
        // picture with the message.
        AccountWorld world(QStringLiteral("http://127.0.0.1:1"));
        GateHost host(world, language);
        for (const QSize size : {QSize(1280, 800), QSize(900, 600)}) {
            host.root.resize(size);
            // Lets the layout follow the new size before the picture is taken.
            drainEvents();
            const QString name = QStringLiteral("%1/%2-%3x%4-").arg(folder, language).arg(size.width()).arg(size.height());
            // True only in the first pass, at 1280x800, because restored() below then leaves the
            // splash for good.
            if (host.gate->page() == AuthGate::Page::splash) host.root.grab().save(name + "splash.png");
            world.restored();
            drainEvents();
            host.root.grab().save(name + "welcome.png");
        }
        // The window still has the last size of the loop, 900x600, which the file name below
        // states.
        host.button("signIn")->click();
        runUntil([&] { return !host.welcome()->message().isEmpty(); });
        host.root.grab().save(QStringLiteral("%1/%2-900x600-message.png").arg(folder, language));

        // A second world with an issuer that answers, so this sign-in gets as far as waiting for
        // the browser.
        AccountWorld waiting(issuer.issuer());
        GateHost busy(waiting, language);
        waiting.restored();
        waiting.browser.follow = false;
        busy.button("signIn")->click();
        runUntil([&] { return waiting.kel().browser().isWaiting(); });
        busy.root.resize(900, 600);
        drainEvents();
        busy.root.grab().save(QStringLiteral("%1/%2-900x600-waiting.png").arg(folder, language));
        // The open sign-in is ended and waited for, so nothing is still running when the host and
        // its world are destroyed at the end of the pass.
        busy.button("cancelSignIn")->click();
        runUntil([&] { return !busy.welcome()->isBusy(); });
    }
}
