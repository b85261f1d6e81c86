// The host program run as a user would, twice.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

// A started process whose output is collected while the test waits.
class Launch {
public:
    Launch(const QProcessEnvironment& environment, const QString& folder, const QStringList& arguments) {
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(HOST_LAUNCHER), arguments);
    }
    ~Launch() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool waitForLine(const QString& line) {
        return runUntil([&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return output_.split('\n').contains(line);
        });
    }
    bool waitForExit() {
        return runUntil([&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return process_.state() == QProcess::NotRunning;
        });
    }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    const QString& output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

TEST(SecondLaunch, HandsItsProjectFilesToTheRunningInstance) {
    QTemporaryDir runtime;  // private to this user, as the runtime folder is
    QTemporaryDir work;
    for (const char* name : {"start.brvn", "close.brvn", "notes.txt"}) {
        QFile file(work.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.remove("BRIVON_OUTPUT");
    environment.remove("BRIVON_WINDOW");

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

}  // namespace
}  // namespace brivon::testing
