#pragma once

// The host program with its test apps (HostLauncher.cpp, at HOST_LAUNCHER), started as a user would.
#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace brivon::testing {

// A started process whose output is collected while the test waits; with `logs`, its log lines
// too.
class Launch {
public:
    enum class Logs { forwarded, collected };

    Launch(const QProcessEnvironment& environment, const QString& folder, const QStringList& arguments,
           Logs logs = Logs::forwarded) {
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(folder);
        process_.setProcessChannelMode(logs == Logs::collected ? QProcess::MergedChannels : QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(HOST_LAUNCHER), arguments);
    }
    ~Launch() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    bool waitForLine(const QString& line) {
        return runUntil([&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return output_.split('\n').contains(line);
        });
    }
    // Waits for `text` anywhere in the output.
    bool waitForText(const QString& text) {
        return runUntil([&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return output_.contains(text);
        });
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    bool waitForExit() {
        return runUntil([&] {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            return process_.state() == QProcess::NotRunning;
        });
    }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    // Ends it as a logout does.
    void terminate() { process_.terminate(); }
    // Ends it as a crash would: nothing of its own runs.
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }
    const QString& output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

}  // namespace brivon::testing
