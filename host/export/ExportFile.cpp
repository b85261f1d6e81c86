#include "ExportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brivon::host {

ExportFile::ExportFile(QString target) : target_(std::move(target)) {
    const QFileInfo info(target_);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.part"));
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error("[export] arquivo temporário não criado: " + file.errorString().toStdString());
    temporary_ = file.fileName();
}

ExportFile::~ExportFile() {
    discard();
}

bool ExportFile::keep(QString* error) {
    if (!open_) return false;
    open_ = false;
    QFile::setPermissions(temporary_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // rename() replaces the target at once: at no moment is there no file at the path.
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary_);
        return false;
    }
    return true;
}

void ExportFile::discard() {
    if (!open_) return;
    open_ = false;
    QFile::remove(temporary_);
}

}  // namespace brivon::host
