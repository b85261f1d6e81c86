/*
 * Collects entries in call order and lays them out in memory as one ZIP when written. Each entry's
 * local header and data go straight to the output, while its central directory record grows in a
 * second buffer that is appended after the last entry, followed by the end record. The adding
 * calls return the builder so that they chain. Writing leaves the entries as they were, and
 * failures are reported through gtest, not returned.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace brivon::testing {

// Writes ZIP archives byte by byte, as a hostile or careless writer would: any entry name (a NUL
// included), link entries, and headers that declare an uncompressed size other than the data's,
// in a zip64 record when it needs more than 32 bits.
class ZipBuilder {
public:
    ZipBuilder& file(const QString& name, const QByteArray& bytes, bool deflate = true) {
        entries_.push_back({name, bytes, false, deflate});
        return *this;
    }
    ZipBuilder& link(const QString& name, const QByteArray& target) {
        // The target path is the entry's data, stored undeflated; only the Unix mode in the
        // central header marks it as a link.
        entries_.push_back({name, target, true, false});
        return *this;
    }
    ZipBuilder& folder(const QString& name) {
        // The name is written as given, so a trailing slash, by which readers commonly know a
        // folder, is the caller's to add.
        entries_.push_back({name, {}, false, false, true});
        return *this;
    }
    // The entry added last declares `size` in its headers, whatever its data holds.
    ZipBuilder& declaring(std::uint64_t size) {
        // Needs an entry added before it: back() of an empty vector is undefined.
        entries_.back().declared = size;
        return *this;
    }

    // `nulStandIn`: this character in the names becomes a NUL in the written file.
    void write(const QString& path, char nulStandIn = 0) const {
        QByteArray out;
        QByteArray directory;
        for (const Entry& entry : entries_) {
            QByteArray name = entry.name.toUtf8();
            if (nulStandIn) name.replace(nulStandIn, '\0');
            const QByteArray data = entry.deflate ? deflated(entry.bytes) : entry.bytes;
            // Only the declared size changes: five bytes declaring 1000 still get the CRC and
            // packed size of the five.
            const std::uint64_t size = entry.declared.value_or(static_cast<std::uint64_t>(entry.bytes.size()));
            const auto packed = static_cast<std::uint64_t>(data.size());
            // 0xFFFFFFFF itself means "see the zip64 record", so a size of exactly that value
            // needs the record too.
            const bool zip64 = size >= 0xFFFFFFFFu || packed >= 0xFFFFFFFFu;
            QByteArray extra;
            if (zip64) {
                put16(extra, 0x0001);
                put16(extra, 16);
                put64(extra, size);
                put64(extra, packed);
            }
            const auto crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.constData()), static_cast<uInt>(entry.bytes.size())));
            // The fields the local and the central header share, from "version needed" on.
            QByteArray common;
            put16(common, zip64 ? 45 : 20);
            put16(common, 0x0800);  // UTF-8 names
            put16(common, entry.deflate ? 8 : 0);
            put16(common, 0);                                   // 00:00:00
            // Years since 1980 sit above bit 9, the month above bit 5, the day below: 44 * 512 +
            // 32 + 1 = 22561.
            put16(common, ((2024 - 1980) << 9) | (1 << 5) | 1);  // 2024-01-01
            put32(common, crc);
            put32(common, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(packed));
            put32(common, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
            put16(common, static_cast<std::uint16_t>(name.size()));
            put16(common, static_cast<std::uint16_t>(extra.size()));

            // Taken before the signature is appended, since the directory must point at the
            // signature.
            const auto offset = static_cast<std::uint32_t>(out.size());
            put32(out, 0x04034b50);
            out += common + name + extra + data;

            const std::uint32_t type = entry.link ? S_IFLNK | 0777 : entry.folder ? S_IFDIR | 0755 : S_IFREG | 0644;
            put32(directory, 0x02014b50);
            // The high byte, 3 for Unix, tells readers to take the upper half of the external
            // attributes as a file mode.
            put16(directory, (3 << 8) | 63);  // made on Unix
            directory += common;
            put16(directory, 0);  // comment
            put16(directory, 0);  // disk
            put16(directory, 0);  // internal attributes
            put32(directory, type << 16 | (entry.folder ? 0x10 : 0));
            put32(directory, offset);
            directory += name + extra;
        }
        const auto directoryOffset = static_cast<std::uint32_t>(out.size());
        out += directory;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(entries_.size()));
        put16(out, static_cast<std::uint16_t>(entries_.size()));
        put32(out, static_cast<std::uint32_t>(directory.size()));
        put32(out, directoryOffset);
        put16(out, 0);

        QFile file(path);
        // A failed ASSERT only leaves this function, so the calling test runs on unless it checks
        // for the failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(out), out.size());
    }

private:
    // The adding calls fill this by position, so the order of the fields matters.
    struct Entry {
        QString name;
        QByteArray bytes;
        bool link = false;
        bool deflate = true;
        bool folder = false;
        std::optional<std::uint64_t> declared;
    };

    // Low byte first, as ZIP stores numbers: 0x0800 becomes 00 08.
    static void put16(QByteArray& out, std::uint16_t value) {
        for (int i = 0; i < 2; ++i) out.append(static_cast<char>(value >> (8 * i)));
    }
    static void put32(QByteArray& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>(value >> (8 * i)));
    }
    static void put64(QByteArray& out, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) out.append(static_cast<char>(value >> (8 * i)));
    }

    // Raw deflate, as ZIP entries hold it.
    static QByteArray deflated(const QByteArray& bytes) {
        z_stream stream{};
        // Negative window bits leave out the zlib header and checksum, which a ZIP entry must not
        // contain.
        EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // With room for the worst case, a single Z_FINISH call reaches the stream's end; the
        // surplus is cut off below.
        QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        out.truncate(static_cast<qsizetype>(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

    std::vector<Entry> entries_;
};

}  // namespace brivon::testing
