// Opening the editor on a scene whose one polygon has N vertices, that layer selected: the
// milliseconds from reading the document's text to the page shown at 1600 × 1000 with nothing
// left to do (the document decoded and loaded, the page, its canvas and its panels built, laid
// out and painted). One line per count, best of the runs.
//
//   editor_open_bench [RUNS [COUNT...]]     (default: 3 runs of 4, 2000 and 500000 vertices)
#include "EditorPageRig.h"

#include "model/SceneJsonWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

QByteArray polygonScene(int count) {
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count;
        points.emplace_back(0.5 + 0.4 * std::cos(angle), 0.5 + 0.4 * std::sin(angle));
    }
    const auto layer = brivon::QuadMapping::make({.id = QStringLiteral("poly-1"),
                                                  .shape = brivon::Shape::ofKind(brivon::ShapeKind::polygon, points),
                                                  .paint = brivon::ColorPaint::make(0xFF3C8CE6),
                                                  .outputId = QStringLiteral("out-1")});
    const brivon::ScenePtr scene = brivon::Scene::defaultScene()->copyWith({.mappings = std::vector{layer}});
    return brivon::encodeJson(brivon::toJson(*scene));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {4, 2000, 500000};
    QTemporaryDir media;
    for (const int count : counts) {
        const QString file = media.filePath(QStringLiteral("scene-%1.json").arg(count));
        QFile out(file);
        const QByteArray text = polygonScene(count);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) return 1;
        out.close();
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            {
                brivon::testing::EditorPageRig rig(file, media.path());
                rig.show(QSize(1600, 1000));
                best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
            brivon::testing::EditorPageRig::settle(5);
        }
        std::printf("vertices %7d  document %6.1f MB  opened in %8.1f ms (best of %d)\n", count, text.size() / 1e6, best, runs);
        std::fflush(stdout);
    }
    return 0;
}
