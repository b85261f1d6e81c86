/*
 * Swaps in a process-wide Qt message handler that stores each message with the thread that wrote
 * it. Storage and mutex are static, so all instances share one list: a new capture empties it, and
 * nested captures must end in reverse order to restore the right handler.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <QtMessageHandler>

#include <mutex>
#include <utility>
#include <vector>

namespace brivon::testing {

// Keeps every log line the process writes while it lives, from any thread, instead of printing it.
class LogCapture {
public:
    LogCapture() {
        {
            // Cleared before the handler goes in, so that no line of this capture is lost. The
            // lock ends with this block.
            std::lock_guard lock(mutex());
            kept().clear();
        }
        previous_ = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        std::lock_guard lock(mutex());
        QStringList texts;
        for (const auto& [line, thread] : kept()) texts.append(line);
        return texts;
    }

    // The threads that wrote the lines holding `text`.
    std::vector<QThread*> threadsOf(const QString& text) const {
        std::lock_guard lock(mutex());
        std::vector<QThread*> found;
        for (const auto& [line, thread] : kept())
            if (line.contains(text)) found.push_back(thread);
        return found;
    }

private:
    // Runs on the thread that logs, so currentThread() is the writer.
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        kept().emplace_back(message, QThread::currentThread());
    }
    static std::vector<std::pair<QString, QThread*>>& kept() {
        static std::vector<std::pair<QString, QThread*>> lines;
        return lines;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }

    QtMessageHandler previous_;
};

}  // namespace brivon::testing
