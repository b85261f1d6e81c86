#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

namespace brivon::host {

// One running instance per user. The first launch takes a lock and listens on a local socket in
// the user's runtime folder (reachable by this user only); a later launch hands its file paths to
// it over that socket and ends. Connections from another user are refused.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; by default the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running instance took the paths, so this process should end. Otherwise this
    // process becomes the running instance (when it can) and reports later launches through
    // `launched`. Blocks for a few seconds at most while the running instance starts up.
    bool forwardToRunning(const QStringList& paths);
    bool isListening() const { return server_ && server_->isListening(); }

signals:
    // Another launch of the application, with the paths it was given.
    void launched(const QStringList& paths);

private:
    void listen();
    void accept();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace brivon::host
