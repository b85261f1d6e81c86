/*
 * Runs one attempt to open a station as a chain of asynchronous steps. start() finds a code,
 * connectWith() dials, retryElsewhere() may dial a second address, and askAgain() may prompt for
 * one more code before end() reports. Each step hands its result to the next through a callback,
 * and no step loops back, so the number of dials is bounded. The attempt deletes itself at the end
 * of the chain, so a caller must not keep a plain pointer to it.
 */
#include "StationOpenAttempt.h"

#include "net/HeldBack.h"
#include "net/NetOutputs.h"
#include "net/StationProtocol.h"
#include "state/WhenFinished.h"

namespace brivon {

namespace {

// The station answered these itself: another address of it would say the same.
bool retriable(const std::optional<QString>& result) {
    // No result means success, which leaves nothing to retry; testing it first also guards the
    // dereferences after it.
    return result && *result != station::errors::badCode && *result != station::errors::badVersion &&
           !station::heldBackSeconds(*result);
}

}  // namespace

StationOpenAttempt::StationOpenAttempt(Services services, QString outputId, FoundStation station, QObject* parent)
    : QObject(parent), services_(std::move(services)), outputId_(std::move(outputId)), station_(std::move(station)) {}

// Leaves typed_ false on the remembered path, and that later stops retryElsewhere() from passing
// the code to another host.
void StationOpenAttempt::start() {
    const std::optional<KnownStation> known = services_.outputs->knownFor(station_);
    // A remembered code goes only to the very host it was remembered at.
    if (known && !known->code.isEmpty() && known->host == station_.host) {
        code_ = known->code;
        return connectWith(code_);
    }
    // Nothing has been tried yet, so there is no result to report: without a code the attempt
    // deletes itself and finished() is not emitted.
    ask(
        station_,
        [this](const QString& code) {
            code_ = code;
            typed_ = true;
            connectWith(code_);
        },
        std::nullopt, false);
}

// The view is checked before the prompt and again after it, since it can be hidden while the user
// types. Surrounding spaces are cut, so " 1234 " is used as "1234", and a code of spaces alone
// counts as no code.
void StationOpenAttempt::ask(const FoundStation& station, std::function<void(const QString&)> then,
                             std::optional<QString> otherwise, bool reportOtherwise) {
    if (!services_.shown()) return reportOtherwise ? end(otherwise) : deleteLater();
    state::whenFinished(services_.askCode(station), this,
                        [this, then = std::move(then), otherwise, reportOtherwise](QFuture<std::optional<QString>> asked) {
                            // A cancelled future finishes without a result, and result() must not
                            // be called on it then.
                            const std::optional<QString> code = asked.isResultReadyAt(0) ? asked.result() : std::nullopt;
                            if (code && !code->trimmed().isEmpty() && services_.shown()) return then(code->trimmed());
                            if (reportOtherwise)
                                end(otherwise);
                            else
                                deleteLater();
                        });
}

void StationOpenAttempt::dial(const FoundStation& station, const QString& code,
                              std::function<void(const std::optional<QString>&)> then) {
    state::whenFinished(services_.outputs->connect(outputId_, station, code), this,
                        [then = std::move(then)](QFuture<std::optional<QString>> done) {
                            std::optional<QString> result = station::errors::cancelled;
                            try {
                                // result() rethrows an exception stored in the future. Its text
                                // becomes the result, so later steps handle it like an error code.
                                result = done.result();
                            } catch (const std::exception& error) {
                                result = QString::fromUtf8(error.what());
                            }
                            then(result);
                        });
}

void StationOpenAttempt::connectWith(const QString& code) {
    // Emitted only for the first dial; the later ones call dial() directly.
    emit connecting();
    dial(station_, code, [this](const std::optional<QString>& result) { retryElsewhere(result); });
}

// Prefers the first discovered station of the same name, which may have moved to a new host or
// port. If discovery sees none, the same host is tried at the default port.
FoundStation StationOpenAttempt::retryTarget() const {
    for (const FoundStation& seen : services_.discovered())
        if (seen.name == station_.name) return seen;
    return {.name = station_.name, .host = station_.host, .port = station::defaultPort};
}

void StationOpenAttempt::retryElsewhere(const std::optional<QString>& result) {
    if (!retriable(result)) return askAgain(result);
    const FoundStation other = retryTarget();
    // The same id means there is no second address to try. The result is not badCode at this
    // point, so askAgain() simply ends with it.
    if (other.id() == station_.id()) return askAgain(result);
    // A name proves nothing: another host gets only a code the user typed for this attempt.
    if (other.host == station_.host || typed_)
        return dial(other, code_, [this](const std::optional<QString>& again) { askAgain(again); });
    // The remembered code is held back from the new host. If the user gives none, the first
    // failure is what gets reported.
    ask(
        other,
        [this, other](const QString& code) {
            dial(other, code, [this](const std::optional<QString>& again) { askAgain(again); });
        },
        result, true);
}

void StationOpenAttempt::askAgain(const std::optional<QString>& result) {
    // Success and errors other than a refused code end here. After a refused one the answer to the
    // new code is final, whatever it is.
    if (result != station::errors::badCode) return end(result);
    ask(
        station_,
        [this](const QString& code) { dial(station_, code, [this](const std::optional<QString>& again) { end(again); }); },
        result, true);
}

void StationOpenAttempt::end(const std::optional<QString>& result) {
    if (services_.shown()) emit finished(result);
    // Deferred, because end() runs inside callbacks that belong to this object.
    deleteLater();
}

}  // namespace brivon
