/*
 * Covers the sources a layer can be painted with: which library ids are accepted, which file such
 * an id stands for, the default name of each kind and how a text paint is copied. A library paint
 * is only a reference; resolved() turns it into an ordinary image or video paint with a concrete
 * path.
 */
#include "ModelTestSupport.h"

#include "model/FormatError.h"
#include "model/LibraryPaint.h"
#include "model/TextPaint.h"

using namespace brivon;
using brivon::testing::english;

// An id is two parts around exactly one slash. Each part starts with a lower-case ASCII letter or
// a digit, and hyphens may follow.
TEST(LibraryPaint, IdsAreACollectionAndAnItemInLowerCase) {
    struct Case {
        const char* id;
        bool valid;
    };
    // The id ending in a line feed matters because many pattern matchers let an end anchor match
    // just before a final one.
    const Case cases[] = {
        {"neon/grid-01", true}, {"a/b", true},         {"9-x/0", true},
        {"Neon/grid", false},   {"neon/", false},      {"/grid", false},
        {"neon/grid/extra", false}, {"-neon/grid", false}, {"neon grid/x", false},
        {"neon/-grid", false},  {"neon/grid\n", false}, {"", false},
        {"neón/grid", false},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(LibraryPaint::isValidId(id), c.valid) << c.id;
        if (!c.valid) {
            // Construction applies the same rule as isValidId, so an invalid id cannot get into a
            // paint.
            EXPECT_THROW(LibraryPaint::make(id), FormatError) << c.id;
        }
    }
    try {
        LibraryPaint::make(QStringLiteral("Neon/grid"));
        FAIL();
    } catch (const FormatError& error) {
        // The message carries the refused id unchanged, and what() is UTF-8.
        EXPECT_STREQ(error.what(), "Id de coleção inválido: Neon/grid");
    }
}

// The path is "collections/", the id and an ending set by the kind: .png for images, .mp4 for
// videos. Leaving the kind out means video.
TEST(LibraryPaint, StandsForAFileUnderCollections) {
    const auto image = LibraryPaint::make(QStringLiteral("neon/grid-01"), LibraryKind::image);
    EXPECT_EQ(image->path(), "collections/neon/grid-01.png");
    const PaintSourcePtr resolvedImage = image->resolved();
    // Asserted rather than expected, as the next line dereferences the result of the cast.
    ASSERT_NE(resolvedImage->as<ImagePaint>(), nullptr);
    EXPECT_EQ(resolvedImage->as<ImagePaint>()->path, "collections/neon/grid-01.png");

    const PaintSourcePtr resolvedVideo = LibraryPaint::make(QStringLiteral("neon/grid-01"))->resolved();
    ASSERT_NE(resolvedVideo->as<VideoPaint>(), nullptr);
    EXPECT_EQ(resolvedVideo->as<VideoPaint>()->path, "collections/neon/grid-01.mp4");
    EXPECT_EQ(resolvedVideo->as<ImagePaint>(), nullptr);
}

TEST(PaintSource, DefaultNamesByKind) {
    struct Case {
        PaintSourcePtr paint;
        const char* name;
    };
    // Library paints share their names with plain images and videos of the same kind, while the
    // asset video has a name of its own.
    const Case cases[] = {
        {NonePaint::instance(), "Empty"},
        {ColorPaint::make(0xFF000000), "Color"},
        {AssetVideoPaint::make(QStringLiteral("assets/videos/testcard.mp4")), "Test video"},
        {LibraryPaint::make(QStringLiteral("neon/grid"), LibraryKind::video), "Video"},
        {LibraryPaint::make(QStringLiteral("neon/grid"), LibraryKind::image), "Image"},
        {ImagePaint::make(QStringLiteral("library/a.png")), "Image"},
        {VideoPaint::make(QStringLiteral("library/a.mp4")), "Video"},
        {TextPaint::make({.text = QStringLiteral("Olá")}), "Text"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.paint->defaultName(english()), QString::fromUtf8(c.name)) << c.name;
    EXPECT_EQ(NonePaint::instance()->defaultName(AppLocalizations(Language::pt)), "Vazio");
    // The empty paint is one shared object, so pointers to it compare equal.
    EXPECT_EQ(NonePaint::instance(), NonePaint::instance());
}

// In a copy, a field left out means "keep", so an unset font cannot express removal; that takes
// clearFont, which wins even when a font is given too.
TEST(TextPaint, CopyKeepsWhatIsNotGivenAndClearFontWins) {
    const auto text = TextPaint::make({.text = QStringLiteral("A"), .fontFamily = QStringLiteral("Inter")});
    EXPECT_DOUBLE_EQ(text->size, 0.2);
    EXPECT_EQ(text->argb, 0xFFFFFFFFu);
    EXPECT_EQ(text->align, TextAlignment::center);

    const auto bold = text->copyWith({.bold = true});
    EXPECT_TRUE(bold->bold);
    EXPECT_EQ(bold->fontFamily, QStringLiteral("Inter"));
    EXPECT_EQ(bold->text, "A");

    const auto cleared = text->copyWith({.fontFamily = QStringLiteral("Roboto"), .clearFont = true});
    EXPECT_FALSE(cleared->fontFamily.has_value());
    // Copies leave the original as it was.
    EXPECT_EQ(text->fontFamily, QStringLiteral("Inter"));
}
