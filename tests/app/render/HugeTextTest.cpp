// A text paint holding a megabyte of text, as a hostile or broken document may: the text is kept
// whole, and what is laid out and drawn is its first 10,000 characters.
#include "RenderTestSupport.h"

#include "model/DesignSurface.h"
#include "model/TextPaint.h"
#include "render/TextSurface.h"

#include <QPainter>

using namespace brivon;
using brivon::testing::blankImage;

namespace {

const QString family = QStringLiteral("DejaVu Sans");

QString megabyteOfText() {
    return QStringLiteral("Palavras sem fim ").repeated(1024 * 1024 / 17 + 1);
}

}  // namespace

TEST(HugeText, TheDrawnTextIsTheFirstTenThousandCharactersWithSurrogatesWhole) {
    EXPECT_EQ(drawnText(QStringLiteral("curto")), QStringLiteral("curto"));
    const QString huge = megabyteOfText();
    EXPECT_EQ(drawnText(huge), huge.left(10'000));
    // A character outside the basic plane straddling the limit is left out whole.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString straddling = QString(9'999, u'a') + emoji + QStringLiteral("bc");
    EXPECT_EQ(drawnText(straddling), QString(9'999, u'a'));
    EXPECT_EQ(drawnText(QString(9'998, u'a') + emoji + QStringLiteral("bc")).size(), 10'000);
}

TEST(HugeText, AMegabyteTextPaintsAsItsFirstTenThousandCharacters) {
    for (const double arc : {0.0, 90.0}) {
        const auto huge = TextPaint::make({.text = megabyteOfText(), .size = 0.05, .arc = arc});
        const auto bounded = TextPaint::make({.text = drawnText(huge->text), .size = 0.05, .arc = arc});
        const QPainterPath hugeOutline = TextSurface::outline(designSurfaceSize(), *huge, family);
        const QPainterPath boundedOutline = TextSurface::outline(designSurfaceSize(), *bounded, family);
        EXPECT_EQ(hugeOutline.elementCount(), boundedOutline.elementCount()) << arc;
        EXPECT_EQ(hugeOutline.boundingRect(), boundedOutline.boundingRect()) << arc;
        EXPECT_EQ(huge->text.size(), megabyteOfText().size()) << "the stored text stays whole";
    }
    // With the effects whose copies once grew memory without end.
    const LayerEffects effects{.stroke = StrokeEffect{}, .shadow = ShadowEffect{}, .glow = GlowEffect{}};
    QImage image = blankImage(QSize(640, 360));
    QPainter painter(&image);
    painter.scale(0.5, 0.5);
    TextSurface::paint(painter, designSurfaceSize(), *TextPaint::make({.text = megabyteOfText(), .size = 0.05}), effects, family);
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(320, 180)) + qAlpha(image.pixel(100, 180)) + qAlpha(image.pixel(500, 180)), 0)
        << "the text's start is drawn";
}
