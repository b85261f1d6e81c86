#pragma once

// The OpenID provider of provider/provider.mjs, started with node for a test binary: it listens on
// a free loopback port and reports each token grant and end-session request as a JSON line.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <vector>

namespace brivon::testing {

class IdentityProvider {
public:
    IdentityProvider() {
        const QString folder = QStringLiteral(PROVIDER_DIR);
        if (!QDir(folder + QStringLiteral("/node_modules/oidc-provider")).exists())
            ADD_FAILURE() << "oidc-provider is not installed: run bash tools/test.sh (npm ci in " << PROVIDER_DIR << ")";
        process_.setWorkingDirectory(folder);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setReadChannel(QProcess::StandardOutput);
        process_.start(QStringLiteral("node"), {folder + QStringLiteral("/provider.mjs")});
        // Ready once it prints its address, which it does only when it listens.
        if (!runUntil([&] { return readLines(), !issuer.isEmpty() || process_.state() == QProcess::NotRunning; }) ||
            issuer.isEmpty())
            ADD_FAILURE() << "the provider did not start: " << process_.readAllStandardError().toStdString();
    }
    ~IdentityProvider() {
        // It ends when its input does.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // How many token requests of that grant type it answered with tokens.
    int grants(const QString& grantType) {
        readLines();
        int count = 0;
        for (const QJsonObject& event : events_)
            if (event.value("event") == QLatin1String("grant") && event.value("grant_type") == grantType) ++count;
        return count;
    }
    // Drops the events reported so far, so that a test counts only its own.
    void forgetEvents() {
        readLines();
        events_.clear();
    }
    std::vector<QJsonObject> events(const QString& name) {
        readLines();
        std::vector<QJsonObject> found;
        for (const QJsonObject& event : events_)
            if (event.value("event") == name) found.push_back(event);
        return found;
    }

    QString issuer;

private:
    void readLines() {
        // It writes an event before it answers the request, so whatever the test was answered
        // about is in the pipe by now, though perhaps not yet read from it.
        while (process_.waitForReadyRead(0)) {
        }
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("ISSUER "))
                issuer = QString::fromUtf8(line.mid(7));
            else if (const QJsonDocument json = QJsonDocument::fromJson(line); json.isObject())
                events_.push_back(json.object());
        }
    }

    QProcess process_;
    std::vector<QJsonObject> events_;
};

}  // namespace brivon::testing
