#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace brivon {

// The kinds of failure a user is told of; the catalogue has one sentence for each
// (AppLocalizations::failure). Add a kind with its sentence in the four languages.
enum class FailureKind {
    Unexpected,         // anything without a kind of its own
    DiskFull,           // no space left on the disk
    FolderNotWritable,  // a read-only disk, or no right to write there
    FolderGone,         // the folder a file was going into was removed meanwhile
    FileNotFound,       // subject: the file's name
    FileUnreadable,     // subject: the file's name
    NotAProjectFile,    // subject: the file's name
    CodecSize,          // the codec cannot encode the chosen size
    SizeMemory,         // an encoder did not open at a size its codec takes: memory may be short
    MediaUnreadable,    // subject: the media file's name
    FolderUnreadable,   // subject: the folder's path
    EffectsCatalogUnreadable,  // the effects that come with the program cannot be read
    OscLayerNameInvalid,       // subject: the OSC address
    OscValueInvalid,           // subject: the OSC address
    OscCommandFailed,          // subject: the OSC address
    PortUnavailable,           // subject: the port's number
    NoNetworkPort,             // no port at all could be opened to listen on
    ConnectionRefused,         // the other computer refused the connection
    HostUnreachable,           // the other computer cannot be reached
    ConnectionEnded,           // the other computer ended the connection
    AnswerNotUnderstood,       // the other side's answer is not what the protocol says
    AccountRefused,            // the account service refused the request
    SessionExpired,            // the sign-in has to be done again
    AccountAnswerInvalid,      // the account service's answer failed a check
    VideoPictureMissing,       // subject: the video's media path; an export waited in vain for its picture
};

// A failure told to a user by its kind (and subject: a file's name, an OSC address), while
// `what()` keeps the developer's detail for the log.
class UserError : public std::runtime_error {
public:
    UserError(FailureKind kind, const QString& detail, QString subject = {})
        : std::runtime_error(detail.toStdString()), kind_(kind), subject_(std::move(subject)) {}

    FailureKind kind() const { return kind_; }
    const QString& subject() const { return subject_; }

private:
    FailureKind kind_;
    QString subject_;
};

// A caught failure's kind and subject: a UserError's own, else Unexpected and no subject.
struct FailureSummary {
    FailureKind kind = FailureKind::Unexpected;
    QString subject;

    bool operator==(const FailureSummary&) const = default;
};

inline FailureSummary summarizeFailure(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return {e.kind(), e.subject()};
    } catch (...) {
        return {};
    }
}

// The kind of a failed system call's errno: a full disk, a folder that cannot be written, a
// missing file, else Unexpected.
FailureKind failureKindOfErrno(int error);

}  // namespace brivon
