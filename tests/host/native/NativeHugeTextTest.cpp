// The host's text pictures (output windows, export) of a text paint holding a megabyte of text:
// the same picture as its first 10,000 characters.
#include "model/TextPaint.h"
#include "native/NativeCompositor.h"
#include "native/NativeTextRecipe.h"
#include "native/NativeTextRenderer.h"

#include <gtest/gtest.h>

using namespace brivon;

TEST(NativeHugeText, AMegabyteTextDrawsAsItsFirstTenThousandCharacters) {
    NativeCompositor::registerFonts();
    const QString huge = QStringLiteral("Palavras sem fim ").repeated(1024 * 1024 / 17 + 1);
    for (const double arc : {0.0, 90.0}) {
        const NativeTextRecipe recipe{.text = huge, .size = 0.02, .font = QStringLiteral("DejaVu Sans"), .arc = arc};
        NativeTextRecipe bounded = recipe;
        bounded.text = drawnText(huge);
        const std::optional<QImage> picture = NativeTextRenderer::render(recipe, 0xFFFFFFFF, {});
        const std::optional<QImage> expected = NativeTextRenderer::render(bounded, 0xFFFFFFFF, {});
        ASSERT_TRUE(picture && expected) << arc;
        EXPECT_TRUE(*picture == *expected) << arc;
    }
}
