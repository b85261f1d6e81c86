#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

#include <mutex>

namespace brivon::testing {

// Keeps every log line the process writes while it lives, from any thread, instead of printing it.
class LogCapture {
public:
    LogCapture() {
        {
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
        return kept();
    }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        kept().append(message);
    }
    static QStringList& kept() {
        static QStringList lines;
        return lines;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }

    QtMessageHandler previous_;
};

}  // namespace brivon::testing
