// The host program run as a user would, twice.
#include "HostLaunch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>

namespace brivon::testing {
namespace {

// A runtime folder private to this user, as the real one is, and a folder of files to open.
class SecondLaunch : public ::testing::Test {
protected:
    SecondLaunch() {
        for (const char* name : {"start.brvn", "close.brvn", "notes.txt"}) {
            QFile file(work.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.remove("BRIVON_OUTPUT");
        environment.remove("BRIVON_WINDOW");
        // Outputs are the test app's, which reports them, not the host's own GPU outputs.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Brivon", "Brivon").setValue("preferences/nativeOutput", false);
    }

    QTemporaryDir runtime;
    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(SecondLaunch, HandsItsProjectFilesToTheRunningInstance) {
    // Paths on the command line are relative to the folder the program starts in.
    Launch first(environment, work.path(), {"start.brvn"});
    ASSERT_TRUE(first.waitForLine("output started brivon-output-out-1")) << first.output().toStdString();
    ASSERT_TRUE(first.waitForLine("files openFiles " + work.filePath("start.brvn"))) << first.output().toStdString();

    Launch second(environment, work.path(), {"close.brvn", "notes.txt", "missing.brvn"});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.output(), "") << "the second launch started its own apps";

    // Only the project archive arrives; the app then closes the main window, which closes the
    // output and ends the program.
    ASSERT_TRUE(first.waitForLine("files openFiles " + work.filePath("close.brvn"))) << first.output().toStdString();
    ASSERT_TRUE(first.waitForExit()) << first.output().toStdString();
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(first.output().contains("display displayDisconnected out-1\n"));
    EXPECT_TRUE(first.output().contains("output disposed brivon-output-out-1\n"));
}

TEST_F(SecondLaunch, HandsTheSignInRedirectToTheRunningInstance) {
    const QString callback = "app.brivon.brivon://oauth/callback?code=a%2Bb&state=s1";
    // The first launch may itself be the one the browser started.
    Launch first(environment, work.path(), {"app.brivon.brivon://oauth/logout"});
    ASSERT_TRUE(first.waitForLine("auth redirect app.brivon.brivon://oauth/logout")) << first.output().toStdString();

    // The desktop entry runs "brivon %u": one URL per launch; only the two redirects pass.
    for (const QString& url : {QStringLiteral("app.brivon.brivon://evil/callback?code=x"), callback,
                               QStringLiteral("app.brivon.brivon://oauth/settings")}) {
        Launch second(environment, work.path(), {url});
        ASSERT_TRUE(second.waitForExit()) << url.toStdString();
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.output(), "") << "the second launch started its own apps";
    }
    ASSERT_TRUE(first.waitForLine("auth redirect " + callback)) << first.output().toStdString();

    Launch closing(environment, work.path(), {"close.brvn"});
    ASSERT_TRUE(closing.waitForExit());
    ASSERT_TRUE(first.waitForExit()) << first.output().toStdString();
    EXPECT_EQ(first.output().count("auth redirect"), 2) << first.output().toStdString();
    EXPECT_FALSE(first.output().contains("evil")) << first.output().toStdString();
    EXPECT_FALSE(first.output().contains("oauth/settings")) << first.output().toStdString();
}

// Holds the running instance's lock and socket, as an instance would, but never confirms what a
// launch hands over; `letGo` makes it let go of both once a launch has connected, as an instance
// that is ending does.
class SilentInstance {
public:
    SilentInstance(const QString& folder, bool letGo) : lock_(folder + "/brivon.lock") {
        EXPECT_TRUE(lock_.tryLock(0));
        EXPECT_TRUE(server_.listen(folder + "/brivon.socket")) << server_.errorString().toStdString();
        QObject::connect(&server_, &QLocalServer::newConnection, [this, letGo] {
            if (!letGo) return;
            server_.close();
            lock_.unlock();
        });
    }

private:
    QLockFile lock_;
    QLocalServer server_;
};

TEST_F(SecondLaunch, FailsWhenTheRunningInstanceStaysButNeverConfirms) {
    SilentInstance running(runtime.path(), false);
    Launch second(environment, work.path(), {"start.brvn"});
    // Five seconds for the confirmation, five more for the running instance to go.
    ASSERT_TRUE(second.waitForExit());
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_EQ(second.output(), "") << "the launch started its own apps";
}

TEST_F(SecondLaunch, TakesThePlaceOfAnInstanceThatEndsWithoutConfirming) {
    SilentInstance ending(runtime.path(), true);
    Launch second(environment, work.path(), {"start.brvn"});
    ASSERT_TRUE(second.waitForLine("files openFiles " + work.filePath("start.brvn"))) << second.output().toStdString();

    // It is now the running instance: a later launch hands its files to it.
    Launch third(environment, work.path(), {"close.brvn"});
    ASSERT_TRUE(third.waitForExit());
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(second.waitForLine("files openFiles " + work.filePath("close.brvn"))) << second.output().toStdString();
    ASSERT_TRUE(second.waitForExit()) << second.output().toStdString();
    EXPECT_EQ(second.exitCode(), 0);
}

// Another session of the same home: a runtime folder of its own, the same documents.
class OtherSession : public SecondLaunch {
protected:
    OtherSession() {
        otherEnvironment.insert("XDG_RUNTIME_DIR", otherRuntime.path());
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Brivon", "Brivon").setValue("preferences/locale", "pt");
    }

    QTemporaryDir otherRuntime;
    QProcessEnvironment otherEnvironment = environment;
};

TEST_F(OtherSession, IsToldTheProjectsAreOpenAndLeavesUntilTheHolderHasGone) {
    Launch first(environment, work.path(), {"start.brvn"});
    ASSERT_TRUE(first.waitForLine("files openFiles " + work.filePath("start.brvn"))) << first.output().toStdString();

    Launch second(otherEnvironment, work.path(), {"start.brvn"});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_NE(second.exitCode(), 0);
    // In the language chosen in the settings; no app of its own started.
    EXPECT_EQ(second.output(), "notice O Brivon já está aberto com estes projetos neste computador, em outra sessão. "
                               "Use essa, ou feche-a e abra o Brivon de novo.\n");

    // An instance that crashed leaves its lock behind; the next start takes it over.
    first.kill();
    Launch third(otherEnvironment, work.path(), {"close.brvn"});
    ASSERT_TRUE(third.waitForLine("files openFiles " + work.filePath("close.brvn"))) << third.output().toStdString();
    ASSERT_TRUE(third.waitForExit()) << third.output().toStdString();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_FALSE(third.output().contains("notice")) << third.output().toStdString();
}

}  // namespace
}  // namespace brivon::testing
