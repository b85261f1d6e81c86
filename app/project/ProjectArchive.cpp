#include "ProjectArchive.h"

#include "ProjectFiles.h"
#include "ProjectId.h"
#include "WorkStopped.h"
#include "media/FileOps.h"
#include "media/MediaStore.h"
#include "media/RegularFile.h"
#include "media/ScenePaths.h"
#include "model/FormatError.h"
#include "model/LibraryPaint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace brivon {

namespace {

const QString libraryPrefix = QStringLiteral("library/");
const QString collectionsPrefix = QStringLiteral("collections/");
// The cached remote catalogue: the application's own, never a project's.
const QString collectionsCatalog = QStringLiteral("collections/catalog.json");

FormatError invalidName(const QString& name) {
    return FormatError(QStringLiteral("Caminho inválido no arquivo .brvn: ") + name);
}

FormatError refused(const QString& why) {
    return FormatError(QStringLiteral("[project] arquivo .brvn recusado: ") + why);
}

// The name without empty and "." segments.
QString normalised(const QString& name) {
    QStringList kept;
    for (const QString& segment : name.split(u'/'))
        if (!segment.isEmpty() && segment != u".") kept.append(segment);
    return kept.join(u'/');
}

class ZipArchive {
public:
    explicit ZipArchive(zip_t* zip) : zip_(zip) {}
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive() {
        if (zip_) zip_discard(zip_);
    }
    zip_t* get() const { return zip_; }
    QString error() const { return QString::fromUtf8(zip_strerror(zip_)); }
    // Writes a new archive out; false (and the archive discarded) on failure.
    bool close(QString* error) {
        if (zip_close(zip_) == 0) {
            zip_ = nullptr;
            return true;
        }
        *error = this->error();
        return false;
    }

private:
    zip_t* zip_;
};

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// ---- export

// The archive's bytes written straight into the unfinished file, as a libzip source: libzip makes
// no file of its own. Keeps the errno of a write that failed (a full disk...).
class ArchiveOutput {
public:
    explicit ArchiveOutput(UnfinishedFile& file) : file_(file) { zip_error_init(&error_); }
    ~ArchiveOutput() { zip_error_fini(&error_); }
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    // Owned by the archive opened on it; nothing of this object goes with it.
    zip_source_t* source(zip_error_t* error) { return zip_source_function_create(&ArchiveOutput::call, this, error); }
    // The errno of the write that failed; 0 when none did.
    int writeError() const { return writeError_; }

private:
    static zip_int64_t call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ArchiveOutput*>(state)->run(data, length, command);
    }

    zip_int64_t systemFailure(int code, int error) {
        zip_error_set(&error_, code, error);
        return -1;
    }

    zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        const int fd = file_.descriptor();
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_STAT: {
            auto* status = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
            if (!status) return -1;
            zip_stat_init(status);
            status->valid = ZIP_STAT_SIZE;
            status->size = size_;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            read_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const ssize_t read = ::pread(fd, data, static_cast<size_t>(length), static_cast<off_t>(read_));
            if (read < 0) return systemFailure(ZIP_ER_READ, errno);
            read_ += static_cast<zip_uint64_t>(read);
            return read;
        }
        case ZIP_SOURCE_SEEK:
            return seek(read_, data, length);
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(read_);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_REMOVE:
            if (::ftruncate(fd, 0) != 0) return systemFailure(ZIP_ER_WRITE, errno);
            written_ = size_ = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            if (const int error =
                    file_.writeAt(static_cast<qint64>(written_), static_cast<const char*>(data), static_cast<qint64>(length))) {
                writeError_ = error;
                return systemFailure(ZIP_ER_WRITE, error);
            }
            written_ += length;
            size_ = std::max(size_, written_);
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(written_, data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(written_);
        // The unfinished file is synced and put in place, or discarded, by its owner.
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        default:
            return systemFailure(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_int64_t seek(zip_uint64_t& position, void* data, zip_uint64_t length) {
        const zip_int64_t to = zip_source_seek_compute_offset(position, size_, data, length, &error_);
        if (to < 0) return -1;
        position = static_cast<zip_uint64_t>(to);
        return 0;
    }

    UnfinishedFile& file_;
    zip_error_t error_;
    zip_uint64_t size_ = 0;
    zip_uint64_t written_ = 0;
    zip_uint64_t read_ = 0;
    int writeError_ = 0;
};

// A project file that cannot be read: by its name.
FileError projectFileUnreadable(const QString& file, const QString& reason, int error = 0) {
    return FileError(QStringLiteral("[project] não foi possível ler %1: %2").arg(file, reason),
                     error == ENOENT ? FailureKind::FileNotFound : FailureKind::FileUnreadable, QFileInfo(file).fileName());
}

void addFile(zip_t* zip, std::set<QString>& names, const QString& name, const QString& file) {
    if (!names.insert(name).second) return;
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0) {
        const int error = errno;
        throw projectFileUnreadable(file, QString::fromLocal8Bit(std::strerror(error)), error);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(QFile::encodeName(file).constData(), 0, -1, &error);
    if (!source) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw projectFileUnreadable(file, reason);
    }
    zip_error_fini(&error);
    const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw FileError(QStringLiteral("[project] falha ao incluir %1 no arquivo: %2").arg(name, QString::fromUtf8(zip_strerror(zip))));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // Documents shrink well; media are compressed already.
    const bool document = name.endsWith(QStringLiteral(".json"));
    const zip_uint32_t mode = (S_IFREG | (status.st_mode & 07777)) << 16;
    if (zip_set_file_compression(zip, entry, document ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_mtime(zip, entry, status.st_mtime, 0) != 0 ||
        zip_file_set_external_attributes(zip, entry, 0, ZIP_OPSYS_UNIX, mode) != 0)
        throw FileError(QStringLiteral("[project] falha ao incluir %1 no arquivo: %2").arg(name, QString::fromUtf8(zip_strerror(zip))));
}

// The shared media of the scene, in the order they go in: its media paths, then the preview
// image of every library paint of a layer and of its clips.
QStringList sharedMediaOf(const Scene& scene) {
    QStringList paths = mediaPathsOf(scene);
    auto preview = [&paths](const PaintSourcePtr& paint) {
        if (const auto* library = paint ? paint->as<LibraryPaint>() : nullptr) {
            const QString path = collectionsPrefix + library->id + QStringLiteral(".jpg");
            if (!paths.contains(path)) paths.append(path);
        }
    };
    for (const QuadMappingPtr& layer : scene.mappings) {
        preview(layer->paint);
        for (const ClipPtr& clip : layer->clips) preview(clip->paint);
    }
    QStringList shared;
    for (const QString& path : paths)
        if (path.startsWith(libraryPrefix) || path.startsWith(collectionsPrefix)) shared.append(path);
    return shared;
}

// ---- import

struct Entry {
    zip_uint64_t index = 0;
    QString name;
    // As the directory declares them; the packed size no more than the archive file holds.
    zip_uint64_t size = 0;
    zip_uint64_t packed = 0;
    bool folder = false;
};

// What `packed` bytes may unpack to by the ratio: at least the floor.
zip_uint64_t ratioLimit(zip_uint64_t packed) {
    constexpr zip_uint64_t most = std::numeric_limits<zip_uint64_t>::max();
    const zip_uint64_t limit = packed > most / ProjectArchive::maxRatio ? most : packed * ProjectArchive::maxRatio;
    return std::max(limit, ProjectArchive::ratioFloorBytes);
}

// Refuses an entry that reaches `size` bytes, or a content that reaches `total` bytes from
// `packedTotal`: beyond the archive's limit or its ratio.
void requireWithinLimits(const Entry& entry, zip_uint64_t size, zip_uint64_t total, zip_uint64_t packedTotal) {
    if (size > ProjectArchive::maxUnpackedBytes)
        throw refused(QStringLiteral("%1 grande demais (%2 bytes)").arg(entry.name).arg(size));
    if (size > ratioLimit(entry.packed))
        throw refused(QStringLiteral("%1 se expande demais (%2 bytes)").arg(entry.name).arg(size));
    if (total > ProjectArchive::maxUnpackedBytes) throw refused(QStringLiteral("conteúdo grande demais"));
    if (total > ratioLimit(packedTotal))
        throw refused(QStringLiteral("o conteúdo se expande demais (%1 bytes)").arg(total));
}

// The bytes an import writes, per entry and in all, held to the limits as they come.
class UnpackCount {
public:
    explicit UnpackCount(zip_uint64_t packedTotal) : packedTotal_(packedTotal) {}

    // `bytes` more of the entry, which has then given `entryBytes`; refused before they are written.
    void add(const Entry& entry, zip_uint64_t entryBytes, zip_uint64_t bytes) {
        total_ += bytes;
        if (entryBytes > entry.size) throw refused(QStringLiteral("%1 é maior do que declara").arg(entry.name));
        requireWithinLimits(entry, entryBytes, total_, packedTotal_);
    }

private:
    zip_uint64_t packedTotal_;
    zip_uint64_t total_ = 0;
};

struct Directory {
    std::vector<Entry> entries;
    zip_uint64_t packed = 0;
};

bool isLink(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

struct EntryFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryFileCloser>;

EntryFile openEntry(zip_t* zip, const Entry& entry) {
    EntryFile file(zip_fopen_index(zip, entry.index, 0));
    if (!file) throw refused(QStringLiteral("não foi possível ler %1: %2").arg(entry.name, QString::fromUtf8(zip_strerror(zip))));
    return file;
}

// A failed write of an unpacked file, told by the system's reason (a full disk...).
FileError unpackError(const QString& what, const QString& target, int error) {
    return FileError(QStringLiteral("[project] %1 %2: %3").arg(what, target, QString::fromLocal8Bit(std::strerror(error))),
                     failureKindOfErrno(error), QFileInfo(target).fileName());
}

class UnpackedFile {
public:
    explicit UnpackedFile(const QString& target) : target_(target) {
        fd_ = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) throw unpackError(QStringLiteral("não foi possível criar"), target_, errno);
    }
    ~UnpackedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    UnpackedFile(const UnpackedFile&) = delete;
    UnpackedFile& operator=(const UnpackedFile&) = delete;

    void write(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t wrote = ::write(fd_, data, static_cast<size_t>(size));
            if (wrote < 0) {
                if (errno == EINTR) continue;
                throw unpackError(QStringLiteral("falha ao gravar"), target_, errno);
            }
            data += wrote;
            size -= wrote;
        }
    }
    // On the disk before it is renamed into place; some file systems report a full disk only
    // when the file is synced or closed.
    void close() {
        const int fd = std::exchange(fd_, -1);
        const bool synced = ::fsync(fd) == 0;
        const int syncError = errno;
        if (::close(fd) != 0 || !synced)
            throw unpackError(QStringLiteral("falha ao gravar"), target_, synced ? errno : syncError);
    }

private:
    QString target_;
    int fd_ = -1;
};

// Streams one entry into a new file, each block counted before it is written.
void extract(zip_t* zip, const Entry& entry, const QString& target, UnpackCount& count, const ImportChecks& checks) {
    const EntryFile file = openEntry(zip, entry);
    zip_file_t* data = file.get();
    fileops::removeFile(target);
    UnpackedFile out(target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    zip_uint64_t written = 0;
    for (;;) {
        checks.requireRunning();
        const zip_int64_t read = zip_fread(data, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (read < 0) throw refused(QStringLiteral("%1 ilegível: %2").arg(entry.name, QString::fromUtf8(zip_file_strerror(data))));
        if (read == 0) break;
        written += static_cast<zip_uint64_t>(read);
        count.add(entry, written, static_cast<zip_uint64_t>(read));
        out.write(buffer.constData(), read);
    }
    out.close();
}

// At most the declared size, which the caller has held to the document's limit.
QByteArray readEntry(zip_t* zip, const Entry& entry) {
    const EntryFile file = openEntry(zip, entry);
    zip_file_t* data = file.get();
    QByteArray bytes(static_cast<qsizetype>(entry.size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const zip_int64_t read = zip_fread(data, bytes.data() + done, static_cast<zip_uint64_t>(bytes.size() - done));
        if (read < 0) throw refused(QStringLiteral("%1 ilegível: %2").arg(entry.name, QString::fromUtf8(zip_file_strerror(data))));
        if (read == 0) break;
        done += static_cast<qsizetype>(read);
    }
    bytes.truncate(done);
    return bytes;
}

// Every entry checked, in archive order, before anything is written. No entry is counted as
// packed into more bytes than the archive file holds.
Directory checkedEntries(zip_t* zip, zip_uint64_t archiveBytes) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0) throw refused(QStringLiteral("diretório ilegível"));
    if (count > ProjectArchive::maxEntries) throw refused(QStringLiteral("%1 entradas").arg(count));
    Directory directory;
    zip_uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(zip, i, 0, &status) != 0 || !(status.valid & ZIP_STAT_NAME))
            throw refused(QStringLiteral("entrada %1 ilegível: %2").arg(i).arg(QString::fromUtf8(zip_strerror(zip))));
        Entry entry{.index = i, .name = QString::fromUtf8(status.name)};
        if (!ProjectArchive::isSafeEntryName(entry.name) || isLink(zip, i)) throw invalidName(entry.name);
        entry.folder = entry.name.endsWith(u'/');
        entry.size = (status.valid & ZIP_STAT_SIZE) ? status.size : 0;
        entry.packed = std::min((status.valid & ZIP_STAT_COMP_SIZE) ? status.comp_size : 0, archiveBytes);
        if (entry.folder && entry.size != 0)
            throw refused(QStringLiteral("a pasta %1 declara %2 bytes").arg(entry.name).arg(entry.size));
        // Held to the limit before it is added, so the sum cannot wrap.
        if (entry.size > ProjectArchive::maxUnpackedBytes)
            throw refused(QStringLiteral("%1 grande demais (%2 bytes)").arg(entry.name).arg(entry.size));
        total += entry.size;
        directory.packed = std::min(directory.packed + entry.packed, archiveBytes);
        requireWithinLimits(entry, entry.size, total, archiveBytes);
        if (!entry.folder && entry.name != ProjectArchive::documentName) {
            // Where it will go must be a well-formed media path too.
            const QString placed = normalised(entry.name);
            const bool shared = placed.startsWith(libraryPrefix) || placed.startsWith(collectionsPrefix);
            const QString mediaPath = shared ? placed : QStringLiteral("projects/0-000000/") + placed;
            if (placed.isEmpty() || !MediaStore::isWellFormed(mediaPath)) throw invalidName(entry.name);
        }
        directory.entries.push_back(std::move(entry));
    }
    if (total > ratioLimit(directory.packed))
        throw refused(QStringLiteral("o conteúdo se expande demais (%1 bytes)").arg(total));
    return directory;
}

}  // namespace

bool ProjectArchive::isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0))) return false;
    if (name.startsWith(u'/') || name.startsWith(u'\\')) return false;
    auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (name.size() >= 3 && isAsciiLetter(name[0]) && name[1] == u':' && (name[2] == u'/' || name[2] == u'\\')) return false;
    const QStringList segments = QString(name).replace(u'\\', u'/').split(u'/');
    return !segments.contains(QStringLiteral(".."));
}

void ProjectArchive::write(const MediaStore& store, const QString& projectFolder, const Project& project,
                           const QString& archivePath, const std::function<bool()>& stopping,
                           const UnfinishedFile::Faults& faults) {
    UnfinishedFile file(archivePath, faults);
    ArchiveOutput output(file);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = output.source(&error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!opened) {
        if (source) zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw FileError(QStringLiteral("[project] não foi possível criar %1: %2").arg(file.path(), reason));
    }
    zip_error_fini(&error);
    const auto requireRunning = [&stopping] {
        if (stopping && stopping()) throw WorkStopped();
    };
    ZipArchive zip(opened);
    if (stopping) {
        // Asked between the blocks zip_close() copies; a stop there discards what it wrote.
        const zip_cancel_callback cancel = [](zip_t*, void* state) { return (*static_cast<const std::function<bool()>*>(state))() ? 1 : 0; };
        zip_register_cancel_callback_with_state(zip.get(), cancel, nullptr, const_cast<std::function<bool()>*>(&stopping));
    }
    std::set<QString> names;
    for (const ProjectFile& projectFile : projectFilesOf(projectFolder)) {
        requireRunning();
        if (!projectFile.folder) addFile(zip.get(), names, projectFile.relative, projectFile.absolute);
    }
    for (const QString& path : sharedMediaOf(*project.scene)) {
        requireRunning();
        const std::optional<QString> shared = store.resolve(path);
        if (shared && QFileInfo(*shared).isFile()) addFile(zip.get(), names, path, *shared);
    }
    QString reason;
    if (!zip.close(&reason)) {
        requireRunning();
        // A write of the archive tells its kind (a full disk...); a media file that failed to be
        // read has none.
        const int written = output.writeError();
        throw FileError(QStringLiteral("[project] falha ao gravar %1: %2").arg(file.path(), reason),
                        written ? fileops::failureKindIn(written, QFileInfo(archivePath).absolutePath()) : FailureKind::Unexpected,
                        QFileInfo(archivePath).fileName());
    }
    file.sync();
    file.keep();
}

ProjectArchive::Staged ProjectArchive::stage(const MediaStore& store, const QString& archivePath,
                                             const AppLocalizations& l10n, const ImportChecks& checks) {
    // Only a regular file, opened without waiting on a FIFO; libzip owns the descriptor once open.
    const int fd = fileops::openRegularDescriptor(archivePath);
    int code = 0;
    zip_t* opened = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!opened) {
        ::close(fd);
        if (code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ)
            throw FileError(QStringLiteral("[project] não foi possível abrir %1: %2").arg(archivePath, zipErrorText(code)),
                            code == ZIP_ER_NOENT ? FailureKind::FileNotFound : FailureKind::FileUnreadable,
                            QFileInfo(archivePath).fileName());
        throw FormatError(QStringLiteral("[project] arquivo .brvn ilegível: ") + zipErrorText(code));
    }
    ZipArchive zip(opened);
    const Directory directory = checkedEntries(zip.get(), static_cast<zip_uint64_t>(QFileInfo(archivePath).size()));
    const std::vector<Entry>& entries = directory.entries;

    const auto document = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == ProjectArchive::documentName; });
    if (document == entries.end()) throw FormatError(QStringLiteral("Arquivo .brvn sem project.json"));
    if (document->size > maxDocumentBytes) throw refused(QStringLiteral("project.json grande demais"));
    Staged staged;
    staged.archived = Project::fromJson(decodeJson(readEntry(zip.get(), *document)), l10n);

    // The only collection files an archive may bring: the items its scene paints and their previews.
    QSet<QString> namedCollections;
    for (const QString& path : sharedMediaOf(*staged.archived->scene))
        if (path.startsWith(collectionsPrefix) && path != collectionsCatalog) namedCollections.insert(path);

    staged.newId = newProjectId();
    staged.staging = std::make_shared<ProjectStaging>(store.root(), staged.newId, [checks] { return checks.stopping(); });
    const QString project = staged.staging->projectFolder();
    const QString shared = staged.staging->sharedFolder();
    UnpackCount count(directory.packed);
    fileops::makeFolder(project + QStringLiteral("/media"));
    for (const Entry& entry : entries) {
        if (entry.folder || entry.name == ProjectArchive::documentName) continue;
        const QString placed = normalised(entry.name);
        if (placed.startsWith(libraryPrefix)) {
            // Each in a folder of its own: two entries may share a file name.
            const QString holder = shared + u'/' + QString::number(entry.index);
            fileops::makeFolder(holder);
            const QString file = holder + u'/' + placed.mid(placed.lastIndexOf(u'/') + 1);
            extract(zip.get(), entry, file, count, checks);
            staged.libraryFiles.push_back(file);
        } else if (placed.startsWith(collectionsPrefix)) {
            if (!namedCollections.contains(placed)) continue;
            // Items already present are never replaced; a path that leads out is missing media.
            const std::optional<QString> target = store.resolve(placed);
            if (!target) continue;
            const QFileInfo existing(*target);
            if (existing.exists() || existing.isSymLink()) continue;
            const QString file = shared + u'/' + QString::number(entry.index);
            extract(zip.get(), entry, file, count, checks);
            fileops::makeFolder(existing.path());
            // One that arrived meanwhile stays; this copy goes with the staging.
            fileops::renameIfAbsent(file, *target);
        } else {
            // Checked as a media path of a project: below the staging's project folder.
            const QString target = project + u'/' + placed;
            fileops::makeFolder(QFileInfo(target).path());
            extract(zip.get(), entry, target, count, checks);
        }
        checks.at(ImportStep::entryUnpacked);
    }
    return staged;
}

}  // namespace brivon
