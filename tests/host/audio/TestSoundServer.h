#pragma once

// The private PulseAudio server the audio tests run with (tests/env/audio-start.sh): what it says of
// this process through pactl, and its daemon stopped, frozen and started again.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>
#include <map>
#include <set>

namespace brivon::testing {

// What the program prints.
inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The server's entries of one kind ("source-outputs", "clients") that belong to this process.
inline QStringList serverEntriesOfThisProcess(const QString& kind) {
    const QString listed = run(QStringLiteral("pactl"), {QStringLiteral("list"), kind});
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QStringList entries;
    for (const QString& entry : listed.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts))
        if (entry.contains(ours)) entries << entry;
    return entries;
}

// The server's entries of the capture streams this process holds open.
inline QStringList sourceOutputEntriesOfThisProcess() {
    return serverEntriesOfThisProcess(QStringLiteral("source-outputs"));
}

// The names of the sources this process's capture streams take their sound from.
inline std::set<QString> sourcesOfThisProcess() {
    std::map<QString, QString> names;
    for (const QString& line : run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1) names[fields[0]] = fields[1];
    }
    static const QRegularExpression sourceLine(QStringLiteral("^\\s*Source: (\\d+)$"), QRegularExpression::MultilineOption);
    std::set<QString> sources;
    for (const QString& entry : sourceOutputEntriesOfThisProcess())
        if (const QRegularExpressionMatch match = sourceLine.match(entry); match.hasMatch())
            sources.insert(names.contains(match.captured(1)) ? names[match.captured(1)] : match.captured(1));
    return sources;
}

// Those names, for a failure's message.
inline std::string capturedFrom() {
    const std::set<QString> sources = sourcesOfThisProcess();
    return QStringList(sources.begin(), sources.end()).join(QStringLiteral(", ")).toStdString();
}

inline void setServerDefault(const QString& source) {
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source});
}

inline QString serverDefault() {
    return run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
}

// The server's daemon.
class TestSoundServer {
public:
    static pid_t pid() {
        QFile file(qEnvironmentVariable("TESTENV_AUDIO_DIR") + QStringLiteral("/pulse.pid"));
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }
    // Ends the daemon at once, as a crash would; true once it is gone.
    static bool kill() {
        const pid_t daemon = pid();
        if (daemon <= 0 || ::kill(daemon, SIGKILL) != 0) return false;
        return runUntil([daemon] { return !alive(daemon); });
    }
    // The same server again, on the same socket.
    static bool startAgain() {
        QProcess start;
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(QStringLiteral("bash"), {QStringLiteral(BRIVON_TESTENV "/audio-start.sh"), QStringLiteral("--again")});
        return start.waitForFinished(int(hangBound.count())) && start.exitStatus() == QProcess::NormalExit &&
               start.exitCode() == 0;
    }
    // Stops the daemon in its tracks: its clients stay connected and get no answer.
    static bool freeze() { return pid() > 0 && ::kill(pid(), SIGSTOP) == 0; }
    static void thaw() { ::kill(pid(), SIGCONT); }

private:
    // A zombie counts as gone: the daemon's parent may reap it late.
    static bool alive(pid_t daemon) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(daemon));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray fields = stat.readAll();
        const qsizetype end = fields.lastIndexOf(") ");
        return end >= 0 && fields.mid(end + 2, 1) != "Z";
    }
};

}  // namespace brivon::testing
