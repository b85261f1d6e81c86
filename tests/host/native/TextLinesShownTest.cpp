// The editor's canvas (and the app-drawn outputs) and the host's text pictures (GPU outputs,
// export) lay out a text paint alike: a text far taller than the design surface shows the same
// lines in every renderer, the middle ones of the drawn text.
#include "model/DesignSurface.h"
#include "model/TextPaint.h"
#include "native/NativeCompositor.h"
#include "native/NativeTextLayout.h"
#include "native/NativeTextRecipe.h"
#include "render/TextSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

using namespace brivon;

namespace {

const QString family = QStringLiteral("DejaVu Sans");

// One band of rows with ink: a line of text as the design surface shows it.
struct InkLine {
    int top = 0;
    int bottom = 0;
    int right = 0;
};

// The lines of ink a path leaves on the 1280 × 720 surface, top to bottom; lines cut by an edge
// of the surface are left out.
std::vector<InkLine> inkLines(const QPainterPath& ink) {
    QImage surface(1280, 720, QImage::Format_Alpha8);
    surface.fill(0);
    QPainter painter(&surface);
    painter.fillPath(ink, Qt::black);
    painter.end();
    std::vector<InkLine> lines;
    std::optional<InkLine> open;
    for (int y = 0; y < surface.height(); ++y) {
        const uchar* row = surface.constScanLine(y);
        int right = -1;
        for (int x = 0; x < surface.width(); ++x)
            if (row[x] > 0) right = x;
        if (right >= 0) {
            if (!open) open = InkLine{y, y, right};
            open->bottom = y;
            open->right = std::max(open->right, right);
        } else if (open) {
            if (open->top > 0) lines.push_back(*open);
            open.reset();
        }
    }
    return lines;
}

QPainterPath united(const NativeTextLayout::Glyphs& glyphs) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QPainterPath& glyph : glyphs) path.addPath(glyph);
    return path;
}

// Lines of 1 to 9 words, so that every line's end tells which line it is among its neighbours.
QString numberedLines(qsizetype atLeast) {
    QString text;
    for (int i = 0; text.size() < atLeast; ++i) text += QStringLiteral("ab ").repeated(i % 9 + 1) + u'\n';
    return text;
}

}  // namespace

TEST(TextLinesShown, CanvasAndHostTextPicturesShowTheSameLinesOfATallText) {
    NativeCompositor::registerFonts();
    struct Case {
        const char* what;
        QString text;
        double size;
    };
    const Case cases[] = {
        {"a megabyte of lines", numberedLines(1024 * 1024), 0.05},
        {"a dozen lines", numberedLines(100).section(u'\n', 0, 11), 0.12},
        // A band of 777.6 on a surface of 720.
        {"one line taller than the surface", QStringLiteral("aa aa"), 0.9},
    };
    for (const Case& c : cases) {
        const auto paint = TextPaint::make({.text = c.text, .size = c.size, .align = TextAlignment::left, .fontFamily = family});
        const std::vector<InkLine> canvas = inkLines(TextSurface::outline(designSurfaceSize(), *paint, family));
        const NativeTextRecipe recipe{.text = c.text, .size = c.size, .align = QStringLiteral("left"), .font = family};
        const std::optional<NativeTextLayout::Glyphs> glyphs = NativeTextLayout::outline(recipe);
        ASSERT_TRUE(glyphs.has_value()) << c.what;
        const std::vector<InkLine> host = inkLines(united(*glyphs));
        ASSERT_EQ(canvas.size(), host.size()) << c.what;
        for (std::size_t i = 0; i < canvas.size(); ++i) {
            EXPECT_NEAR(canvas[i].top, host[i].top, 2) << c.what << ", line " << i;
            EXPECT_NEAR(canvas[i].bottom, host[i].bottom, 2) << c.what << ", line " << i;
            EXPECT_NEAR(canvas[i].right, host[i].right, 10) << c.what << ", line " << i;
        }
    }
}
