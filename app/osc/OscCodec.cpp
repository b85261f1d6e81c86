/*
 * Turns one datagram into a flat list of messages. decodeElement() sends a plain message to
 * decodeMessage() and walks a bundle by calling itself for each element, so messages come out in
 * datagram order. Every step reads through an OscReader, which keeps the position inside one
 * element. Broken data ends only the message or bundle it is in, and messages already added to the
 * output stay there.
 */
#include "OscCodec.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace brivon {

namespace {

// A view of one element's bytes with a read position.
class OscReader {
public:
    // Does not own the bytes; the datagram must outlive the reader.
    OscReader(const char* data, qsizetype size) : data_(data), size_(size) {}

    qsizetype remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    // Does no bounds check, so atEnd() has to be asked first.
    char peek() const { return data_[pos_]; }
    void skip(qsizetype n) { pos_ = std::min(size_, pos_ + n); }
    void toEnd() { pos_ = size_; }
    const char* here() const { return data_ + pos_; }

    // The bytes up to the first NUL; none when there is no NUL before the end.
    std::optional<QByteArray> string() {
        const void* nul = std::memchr(data_ + pos_, 0, static_cast<size_t>(remaining()));
        if (!nul) return std::nullopt;
        const qsizetype length = static_cast<const char*>(nul) - (data_ + pos_);
        QByteArray bytes(data_ + pos_, length);
        // Moves past the text, its NUL and the padding to a multiple of four. Length 3 gives 4
        // bytes, length 4 gives 8 because the NUL needs a new group. skip() stops at the end if
        // padding is missing.
        skip((length + 4) & ~qsizetype(3));
        return bytes;
    }

    template <class T>
    std::optional<T> bigEndian() {
        if (remaining() < qsizetype(sizeof(T))) return std::nullopt;
        const T value = qFromBigEndian<T>(data_ + pos_);
        pos_ += sizeof(T);
        return value;
    }

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

QString utf8Lenient(const QByteArray& bytes) {
    // Malformed sequences become replacement characters.
    return QString::fromUtf8(bytes);
}

// One argument for a tag; none when the message has to be dropped, an ended flag for a tag the
// decoder does not know.
enum class ArgOutcome { read, drop, unknownTag };

ArgOutcome readArg(OscReader& reader, char tag, std::vector<OscMessage::Arg>& args) {
    switch (tag) {
    case 'i': {
        const auto v = reader.bigEndian<qint32>();
        if (!v) return ArgOutcome::drop;
        args.emplace_back(std::int64_t(*v));
        return ArgOutcome::read;
    }
    case 'h': {
        const auto v = reader.bigEndian<qint64>();
        if (!v) return ArgOutcome::drop;
        args.emplace_back(std::int64_t(*v));
        return ArgOutcome::read;
    }
    case 'f': {
        // The byte order is put right on the integer, and only then are the bits taken as a float.
        const auto v = reader.bigEndian<quint32>();
        if (!v) return ArgOutcome::drop;
        args.emplace_back(double(std::bit_cast<float>(*v)));
        return ArgOutcome::read;
    }
    case 'd': {
        const auto v = reader.bigEndian<quint64>();
        if (!v) return ArgOutcome::drop;
        args.emplace_back(std::bit_cast<double>(*v));
        return ArgOutcome::read;
    }
    case 's':
    case 'S': {
        const auto bytes = reader.string();
        // A string without a NUL does not drop the message: it becomes an empty argument and uses
        // up the rest, so a later tag that needs bytes finds none.
        if (!bytes) reader.toEnd();
        args.emplace_back(bytes ? utf8Lenient(*bytes) : QString());
        return ArgOutcome::read;
    }
    case 'b': {
        const auto size = reader.bigEndian<qint32>();
        // The length is checked before the copy, so it cannot be negative or reach past the
        // element.
        if (!size || *size < 0 || *size > reader.remaining()) return ArgOutcome::drop;
        args.emplace_back(QByteArray(reader.here(), *size));
        // Blobs have no NUL, so a length of 4 takes 4 bytes and a length of 5 takes 8.
        reader.skip((qsizetype(*size) + 3) & ~qsizetype(3));
        return ArgOutcome::read;
    }
    case 'T': args.emplace_back(true); return ArgOutcome::read;
    case 'F': args.emplace_back(false); return ArgOutcome::read;
    case 'N': args.emplace_back(OscMessage::None{}); return ArgOutcome::read;
    case 'I': args.emplace_back(std::numeric_limits<double>::infinity()); return ArgOutcome::read;
    // The size of an unknown argument is not known either, so nothing after it can be located.
    // decodeMessage() then keeps the arguments read so far.
    default: return ArgOutcome::unknownTag;
    }
}

void decodeMessage(OscReader reader, std::vector<OscMessage>& out) {
    const auto address = reader.string();
    if (!address || !address->startsWith('/')) return;
    OscMessage message{.address = utf8Lenient(*address), .args = {}};
    if (!reader.atEnd() && reader.peek() == ',') {
        // A tag string without a NUL counts as a lone comma, which leaves the message with no
        // arguments.
        const QByteArray tags = reader.string().value_or(QByteArray(",")).mid(1);
        for (const char tag : tags) {
            const ArgOutcome outcome = readArg(reader, tag, message.args);
            if (outcome == ArgOutcome::drop) return;
            if (outcome == ArgOutcome::unknownTag) break;
        }
    }
    out.push_back(std::move(message));
}

void decodeElement(const char* data, qsizetype size, int bundleDepth, std::vector<OscMessage>& out) {
    if (size < 4) return;
    if (data[0] != '#') {
        decodeMessage(OscReader(data, size), out);
        return;
    }
    // The outermost bundle has depth 0, so depths 0 to 7 are opened. A plain message at depth 8 is
    // still read, because messages are handled above this check.
    if (bundleDepth >= OscCodec::maxBundleDepth) return;
    OscReader reader(data, size);
    // Skips the 8-byte bundle marker and the 8-byte time tag. In a shorter bundle this lands at
    // the end and the loop does not run.
    reader.skip(16);
    while (reader.remaining() >= 4) {
        const qint32 length = *reader.bigEndian<qint32>();
        // With a bad length the next element cannot be found, so the rest of this bundle is given
        // up.
        if (length < 0 || length > reader.remaining()) return;
        decodeElement(reader.here(), length, bundleDepth + 1, out);
        reader.skip(length);
    }
}

}  // namespace

std::vector<OscMessage> OscCodec::decode(const QByteArray& datagram) {
    std::vector<OscMessage> messages;
    decodeElement(datagram.constData(), datagram.size(), 0, messages);
    return messages;
}

}  // namespace brivon
