#pragma once

#include "PanelsTestSupport.h"

#include "widgets/MessagePlace.h"
#include "media/MediaStoreNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace brivon::testing {

// Made before the container that reads it.
struct MediaRootFolder {
    QTemporaryDir root;
};

// A panel fixture over a fresh media root (its store initialised) whose snack bar messages are
// kept; `extra` overrides more holders.
class MediaFixture : protected MediaRootFolder, public PanelFixture {
protected:
    explicit MediaFixture(std::vector<state::Override> extra = {}) : PanelFixture(withRoot(std::move(extra))) {
        await(container.notifier(mediaStoreProvider).init());
        MessagePlace::install(host, [this](const QString& text) { messages << text; });
    }

    void writeFile(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    void writePicture(const QString& file, QColor colour = Qt::red) {
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        const QString suffix = QFileInfo(file).suffix().toUpper();
        ASSERT_TRUE(picture.save(file, suffix == "PNG" || suffix == "WEBP" ? qPrintable(suffix) : "JPG")) << qPrintable(file);
    }
    // A named pipe: a path that exists but is no regular file.
    QString fifo() {
        const QString path = root.path() + "/pipe.png";
        if (!QFileInfo::exists(path)) mkfifo(QFile::encodeName(path).constData(), 0600);
        return path;
    }

    QStringList messages;

private:
    std::vector<state::Override> withRoot(std::vector<state::Override> extra) {
        extra.push_back(mediaRootProvider.overrideWithValue(root.path()));
        return extra;
    }
};

// Answers the next open-file dialog with that file.
inline void answerFileDialog(const QString& file) {
    onNextPopup([file](QWidget* open) {
        auto* dialog = qobject_cast<QFileDialog*>(open);
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

}  // namespace brivon::testing
