#include "PreferenceStore.h"

#include "IniEncoding.h"
#include "media/FileOps.h"
#include "media/RegularFile.h"
#include "platform/OneShotTimers.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace brivon {

const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider{
    "preferenceStore", [](state::Ref& ref) {
        return std::make_shared<PreferenceStore>(PreferenceStore::userFilePath(), ref.read(oneShotTimersProvider));
    }};

namespace {

std::string describeKey(const QString& key) {
    return ("\"" + key + "\"").toStdString();
}

// Which file is at the path and whether it changed: device, inode, size and times; empty when
// there is none.
QByteArray preferenceFileSignature(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
           QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

// The file's modification time in milliseconds, or none.
std::optional<qint64> preferenceFileMillis(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// QSettings in this process takes a file as unchanged while its size and its time to the
// millisecond are: a rewrite within the same millisecond as the file it replaced gets the next one.
void markNewerThan(const QString& path, std::optional<qint64> previousMillis) {
    const std::optional<qint64> now = preferenceFileMillis(path);
    if (!previousMillis || !now || *now > *previousMillis) return;
    const qint64 next = *previousMillis + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(next / 1000), long(next % 1000) * 1'000'000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// The file's keys as QSettings reads them. QSettings opens the file itself, blocking: it reads
// only once a regular file (a link to one too) was found there by an open that does not wait. A
// FIFO or a device reads as a file that cannot be read: no keys, the defaults hold.
QMap<QString, QVariant> readPreferenceFile(const QString& path) {
    try {
        ::close(fileops::openRegularDescriptor(path));
    } catch (const FileError& e) {
        if (e.kind() != FailureKind::FileNotFound)
            qWarning().noquote() << "[settings] preferências não lidas; valem os padrões:" << e.what();
        return {};
    }
    const QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QVariant> read;
    for (const QString& key : settings.allKeys()) read.insert(key, settings.value(key));
    return read;
}

// Never written over what is not a file: a FIFO, a device or a link to one stays as it is, and
// the change waits as it does on a disk that refuses it.
void requireFileOrNothing(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        throw FileError(QStringLiteral("[settings] %1 não é um arquivo comum e não é substituído").arg(path),
                        FailureKind::FileUnreadable, QFileInfo(path).fileName());
}

}  // namespace

PreferenceStore::PreferenceStore() : PreferenceStore(userFilePath()) {}

PreferenceStore::PreferenceStore(const QString& filePath, std::shared_ptr<OneShotTimers> timers, Writer writer)
    : path_(QFileInfo(filePath).absoluteFilePath()),
      writer_(writer ? std::move(writer) : Writer(fileops::writeAtomically)),
      timers_(std::move(timers)) {}

PreferenceStore::~PreferenceStore() {
    // Nothing is tried after this one.
    timers_.reset();
    retry_.reset();
    if (!writeWaiting()) qWarning().noquote() << "[settings] preferências não gravadas ao fechar:" << path_;
}

QString PreferenceStore::userFilePath() {
    // Where QSettings keeps the user's INI file of Brivon, found without a QSettings: one opens
    // and reads the file at once.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Brivon/Brivon.ini");
}

const QMap<QString, QVariant>& PreferenceStore::onDisk() const {
    const QByteArray signature = preferenceFileSignature(path_);
    if (diskKnown_ && signature == diskSignature_) return disk_;
    // QSettings only reads here: nothing is ever set on it, so it never writes the file.
    disk_ = signature.isEmpty() ? QMap<QString, QVariant>() : readPreferenceFile(path_);
    diskSignature_ = signature;
    diskKnown_ = true;
    return disk_;
}

QVariant PreferenceStore::raw(const QString& key) const {
    const QString full = keyPrefix + key;
    if (const auto change = unsaved_.constFind(full); change != unsaved_.constEnd()) return change->value_or(QVariant());
    return onDisk().value(full);
}

bool PreferenceStore::contains(const QString& key) const {
    return raw(key).isValid();
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw PreferenceStoreError("[settings] preferência não é texto: " + describeKey(key));
    return value.toString();
}

std::optional<bool> PreferenceStore::flag(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // INI files keep every value as text.
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    throw PreferenceStoreError("[settings] preferência não é booleana: " + describeKey(key));
}

std::optional<int> PreferenceStore::integer(const QString& key) const {
    const QVariant value = raw(key);
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    if (!ok) throw PreferenceStoreError("[settings] preferência não é inteira: " + describeKey(key));
    return number;
}

void PreferenceStore::setText(const QString& key, const QString& value) {
    change(key, QVariant(value));
}

void PreferenceStore::setFlag(const QString& key, bool value) {
    change(key, QVariant(value));
}

void PreferenceStore::setInteger(const QString& key, int value) {
    change(key, QVariant(value));
}

void PreferenceStore::remove(const QString& key) {
    change(key, std::nullopt);
}

void PreferenceStore::change(const QString& key, std::optional<QVariant> value) {
    unsaved_.insert(keyPrefix + key, std::move(value));
    commit();
}

// The file as it is now (another store or process may have changed it) with this store's changes.
void PreferenceStore::commit() {
    QMap<QString, QVariant> next = onDisk();
    for (auto it = unsaved_.constBegin(); it != unsaved_.constEnd(); ++it) {
        if (*it)
            next.insert(it.key(), **it);
        else
            next.remove(it.key());
    }
    const std::optional<qint64> previousMillis = preferenceFileMillis(path_);
    try {
        fileops::makeFolder(QFileInfo(path_).absolutePath());
        requireFileOrNothing(path_);
        writer_(path_, encodeIni(next));
    } catch (const std::exception& error) {
        if (!std::exchange(failing_, true))
            qWarning().noquote() << "[settings] preferências não gravadas; o arquivo anterior fica como estava:" << error.what();
        retryLater();
        throw PreferenceStoreError(std::string("[settings] não foi possível gravar as preferências: ") + error.what());
    }
    failing_ = false;
    retry_.reset();
    markNewerThan(path_, previousMillis);
    unsaved_.clear();
    disk_ = std::move(next);
    diskSignature_ = preferenceFileSignature(path_);
    diskKnown_ = true;
}

bool PreferenceStore::writeWaiting() {
    if (unsaved_.isEmpty()) return true;
    try {
        commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// One timer at a time: a change that fails while one waits leaves it as it is.
void PreferenceStore::retryLater() {
    if (!timers_ || retry_) return;
    retry_ = timers_->start(retryDelay, [this] {
        fired_ = std::move(retry_);
        writeWaiting();
    });
}

}  // namespace brivon
