/*
 * Wraps QtKeychain's asynchronous jobs in futures. Each operation starts a promise, creates its
 * job and passes it to run(), whose callback turns the job's outcome into a result or an exception
 * and finishes the promise.
 */
#include "SecureStore.h"

#include <qt6keychain/keychain.h>

#include <QPromise>

namespace brivon {

const state::Provider<std::shared_ptr<SecureStore>> secureStoreProvider{
    "secureStore", [](state::Ref&) -> std::shared_ptr<SecureStore> { return std::make_shared<KeychainSecureStore>(); }};

namespace {

// NoBackendAvailable and OtherError are what QtKeychain reports when no Secret Service answers.
std::exception_ptr failureOf(const QKeychain::Job& job) {
    const std::string text = "[secure] " + job.errorString().toStdString();
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        return std::make_exception_ptr(SecureStoreUnavailable(text));
    default:
        return std::make_exception_ptr(SecureStoreError(text));
    }
}

template <class Job, class OnDone>
void run(Job* job, OnDone onDone) {
    // The job deletes itself after it has finished, so callers must not delete it or keep the
    // pointer.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [onDone = std::move(onDone)](QKeychain::Job* finished) mutable {
        onDone(static_cast<Job&>(*finished));
    });
    // Started only after the connection is made, so the finished signal cannot be missed.
    job->start();
}

}  // namespace

// A missing entry is a normal result, an empty optional, which differs from a stored empty string.
// The callback shares ownership of the promise, which keeps it alive after this method has
// returned.
QFuture<std::optional<QString>> KeychainSecureStore::read(const QString& key) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    run(job, [promise](QKeychain::ReadPasswordJob& done) {
        if (done.error() == QKeychain::NoError)
            promise->addResult(std::optional<QString>(done.textData()));
        else if (done.error() == QKeychain::EntryNotFound)
            promise->addResult(std::optional<QString>());
        else
            promise->setException(failureOf(done));
        // Needed on the error path too: setException() alone does not finish the promise.
        promise->finish();
    });
    return promise->future();
}

QFuture<void> KeychainSecureStore::write(const QString& key, const QString& secret) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(secret);
    run(job, [promise](QKeychain::WritePasswordJob& done) {
        if (done.error() != QKeychain::NoError) promise->setException(failureOf(done));
        promise->finish();
    });
    return promise->future();
}

QFuture<void> KeychainSecureStore::remove(const QString& key) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    run(job, [promise](QKeychain::DeletePasswordJob& done) {
        // Removing a key that has no entry counts as success, so a removal can be repeated.
        if (done.error() != QKeychain::NoError && done.error() != QKeychain::EntryNotFound)
            promise->setException(failureOf(done));
        promise->finish();
    });
    return promise->future();
}

}  // namespace brivon
