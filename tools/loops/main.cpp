// Renders the looping video and the poster of every effect in the built-in effect catalogue:
//   brivon_library_loops <library.json> <output folder> [font file]
// Each entry's "file" and "poster" name their output by the part after "assets/library/".

#include "LoopEffects.h"
#include "LoopEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Both sides have to be even, because the encoder's YUV 4:2:0 format halves the colour planes in
// each direction.
constexpr int width = 1280;
constexpr int height = 720;
constexpr int fps = 15;
const QString assetPrefix = QStringLiteral("assets/library/");

// Maps "assets/library/a.mp4" to "<folder>/a.mp4". A missing entry arrives as an empty string and
// throws, as does a path with a further subfolder.
QString outputFor(const QString& folder, const QString& assetPath) {
    if (!assetPath.startsWith(assetPrefix) || assetPath.mid(assetPrefix.size()).contains(u'/'))
        throw std::runtime_error("[loops] caminho fora de assets/library/: " + assetPath.toStdString());
    return folder + u'/' + assetPath.mid(assetPrefix.size());
}

void render(const QJsonObject& entry, const QString& folder, const QString& fontFamily) {
    const QString id = entry.value("id").toString();
    if (!LoopEffects::has(id)) throw std::runtime_error("[loops] efeito sem desenho: " + id.toStdString());
    // A missing duration counts as 8000 ms, which gives 8000 × 15 / 1000 = 120 frames. Very short
    // ones round down to 0 and are raised to 1.
    const int frames = std::max(1, entry.value("durationMs").toInt(8000) * fps / 1000);
    const QString video = outputFor(folder, entry.value("file").toString());
    const QString poster = outputFor(folder, entry.value("poster").toString());
    QImage frame(width, height, QImage::Format_ARGB32);
    QImage posterFrame;
    {
        // Written under a temporary name, so a failure while encoding leaves an earlier video
        // untouched. The block ends the encoder's life and closes the file before the rename.
        LoopEncoder encoder(video + QStringLiteral(".part"), width, height, fps);
        for (int i = 0; i < frames; ++i) {
            frame.fill(Qt::black);
            // The last phase is 119/120 for 120 frames, not 1, which would show the first picture
            // twice in a row.
            LoopEffects::paint(id, double(i) / frames, frame, fontFamily);
            encoder.add(frame);
            // frames / 4 is always below frames, even for a single one, so a poster is always
            // taken.
            if (i == frames / 4) posterFrame = frame.copy();
        }
        encoder.finish();
    }
    // QFile::rename() refuses to replace an existing file.
    QFile::remove(video);
    if (!QFile::rename(video + QStringLiteral(".part"), video))
        throw std::runtime_error("[loops] não foi possível gravar " + video.toStdString());
    if (!posterFrame.convertToFormat(QImage::Format_RGB32).save(poster, "JPG", 85))
        throw std::runtime_error("[loops] não foi possível gravar " + poster.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QGuiApplication is built, which picks its platform then; offscreen
    // works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    av_log_set_level(AV_LOG_ERROR);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: %s <library.json> <pasta de saída> [fonte]\n", argv[0]);
        return 2;
    }
    try {
        QFile catalogue(QString::fromLocal8Bit(argv[1]));
        if (!catalogue.open(QIODevice::ReadOnly)) throw std::runtime_error("[loops] catálogo ilegível");
        // Malformed JSON yields an empty document and so an empty array, which the next line
        // reports.
        const QJsonArray effects = QJsonDocument::fromJson(catalogue.readAll()).object().value("effects").toArray();
        if (effects.isEmpty()) throw std::runtime_error("[loops] catálogo sem efeitos");
        const QString folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
        QString fontFamily = QStringLiteral("DejaVu Sans");
        if (argc > 3) {
            const int font = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[3]));
            // A font that fails to load gives -1, and the default family stays in use without a
            // message.
            if (font >= 0 && !QFontDatabase::applicationFontFamilies(font).isEmpty())
                fontFamily = QFontDatabase::applicationFontFamilies(font).front();
        }
        // The first effect that fails ends the run with exit code 1; files finished before it stay
        // in place.
        for (const QJsonValue& entry : effects) render(entry.toObject(), folder, fontFamily);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
