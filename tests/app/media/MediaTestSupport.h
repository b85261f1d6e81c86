/*
 * Gives the media tests a throw-away root on disk and short builders for the parts of a scene.
 * MediaRoot puts two sibling folders into one temporary folder: the root itself, and a place for
 * import sources and for things that must stay untouched. write() and read() take absolute names
 * as they are and put relative ones below the root. The builders fill in fixed values, so that a
 * test states only ids, paints and paths.
 */
#pragma once

#include "PointMatchers.h"
#include "TestSupport.h"
#include "l10n/AppLocalizations.h"
#include "media/MediaLibrary.h"
#include "media/MediaStore.h"
#include "model/AudioTrack.h"
#include "model/Clip.h"
#include "model/LibraryPaint.h"
#include "model/PaintSource.h"
#include "model/QuadMapping.h"
#include "model/Scene.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace brivon::testing {

// Built on the first call and shared by later ones. The object is const, so no test can change it
// for another.
inline std::shared_ptr<const AppLocalizations> englishMessages() {
    static const auto messages = std::make_shared<const AppLocalizations>(Language::en);
    return messages;
}

// A media root in a temporary folder, with a place beside it that is outside the root.
class MediaRoot {
public:
    // dir_ is already constructed when this body runs, which root() and outside() depend on.
    MediaRoot() {
        QDir().mkpath(root());
        QDir().mkpath(outside());
    }

    QString root() const { return dir_.filePath(QStringLiteral("documents")); }
    // A folder beside the root, for things that must stay untouched.
    QString outside() const { return dir_.filePath(QStringLiteral("outside")); }
    // Joins text without any check, so tests can put links and files at places MediaStore refuses.
    QString path(const QString& relative) const { return root() + u'/' + relative; }

    // Builds a new store on each call. Without an argument the asset folder is empty, and assets/
    // paths are then refused.
    std::shared_ptr<const MediaStore> store(const QString& assets = {}) const {
        return std::make_shared<const MediaStore>(root(), assets);
    }

    // Writes a file (absolute, or relative to the root) with its folders.
    QString write(const QString& where, const QByteArray& bytes) const {
        const QString file = QDir::isAbsolutePath(where) ? where : path(where);
        // QFile creates the file but not its folders, so this has to come before open().
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
        // The file is closed as this function returns, so the bytes are on disk before the caller
        // uses the path. The path is absolute, whichever form was passed in.
        return file;
    }

    // A file that cannot be opened reads as empty bytes, the same as an empty file; exists() tells
    // the two apart.
    QByteArray read(const QString& where) const {
        QFile in(QDir::isAbsolutePath(where) ? where : path(where));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

    // Every file below the temporary folder (root and outside), relative to it.
    QStringList allFiles() const {
        QStringList files;
        const QDir base(dir_.path());
        // Hidden and system entries are included so that stray files show up. Linked folders are
        // listed by no flag here and are not entered.
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) files.append(base.relativeFilePath(it.next()));
        // QDirIterator promises no order, so the list is sorted to make two of them comparable.
        files.sort();
        return files;
    }

private:
    // Deletes the folder and its content on destruction. It cannot be copied, and so neither can
    // MediaRoot.
    QTemporaryDir dir_;
};

// The layer is tied to out-1, so a scene that needs a matching output has to give one that id.
inline QuadMappingPtr layerShowing(const QString& id, PaintSourcePtr paint, std::vector<ClipPtr> clips = {}) {
    return QuadMapping::make(
        {.id = id, .paint = std::move(paint), .clips = std::move(clips), .outputId = QStringLiteral("out-1")},
        QuadMapping::defaultCorners());
}

inline ClipPtr clipShowing(const QString& id, PaintSourcePtr paint) {
    return Clip::make({.id = id, .start = 0s, .length = 1s, .paint = std::move(paint)});
}

// Each clip takes its path as its id, so ids within a track are distinct only if the paths are.
inline AudioTrackPtr trackPlaying(const QString& id, const QStringList& paths) {
    std::vector<AudioClipPtr> clips;
    for (const QString& path : paths) clips.push_back(AudioClip::make({.id = path, .length = 1s, .path = path}));
    return AudioTrack::make({.id = id, .name = id, .clips = std::move(clips)});
}

inline OutputDefPtr outputWithReference(const QString& id, const QString& photo) {
    return OutputDef::make({.id = id, .name = id, .resolution = QSizeF(1920, 1080), .reference = ReferencePhoto{.path = photo}});
}

}  // namespace brivon::testing
