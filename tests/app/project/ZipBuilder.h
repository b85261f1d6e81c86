#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <vector>

namespace brivon::testing {

// Writes ZIP archives as a hostile or careless writer would: any entry name, link entries, and
// names with a NUL (written with a stand-in byte, then patched in the file).
class ZipBuilder {
public:
    ZipBuilder& file(const QString& name, const QByteArray& bytes, bool deflate = true) {
        entries_.push_back({name, bytes, false, deflate});
        return *this;
    }
    ZipBuilder& link(const QString& name, const QByteArray& target) {
        entries_.push_back({name, target, true, false});
        return *this;
    }
    ZipBuilder& folder(const QString& name) {
        entries_.push_back({name, {}, false, false, true});
        return *this;
    }

    // `nulStandIn`: this character in the names becomes a NUL in the written file.
    void write(const QString& path, char nulStandIn = 0) const {
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (const Entry& entry : entries_) {
            const QByteArray name = entry.name.toUtf8();
            zip_int64_t index;
            if (entry.folder) {
                index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_source_t* source = zip_source_buffer(zip, entry.bytes.constData(), entry.bytes.size(), 0);
                index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
                zip_set_file_compression(zip, index, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
            }
            ASSERT_GE(index, 0) << zip_strerror(zip);
            if (entry.link)
                zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
        }
        ASSERT_EQ(zip_close(zip), 0);
        if (nulStandIn) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            for (const Entry& entry : entries_) {
                const QByteArray name = entry.name.toUtf8();
                if (name.contains(nulStandIn)) bytes.replace(name, QByteArray(name).replace(nulStandIn, '\0'));
            }
            file.seek(0);
            file.write(bytes);
        }
    }

private:
    struct Entry {
        QString name;
        QByteArray bytes;
        bool link = false;
        bool deflate = true;
        bool folder = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace brivon::testing
