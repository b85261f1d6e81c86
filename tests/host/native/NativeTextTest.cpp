/*
 * Checks how a text recipe becomes a picture on a 1280 × 720 canvas, and when that picture is
 * handed out, kept or dropped. Most drawing tests build a recipe with text(), draw it with
 * render() and reduce the picture to its ink rectangle with inkOf(), so they compare positions and
 * extents with tolerances instead of stored reference pictures. Others go through the compositor's
 * textImage(), where the recipe string tells whether the caller's picture is still current. The
 * rest cover the choice of font faces, the cache budget, blurring, cover fitting and the font
 * folder.
 */
#include "PointMatchers.h"

#include "native/NativeCompositor.h"
#include "native/NativeRecipeString.h"
#include "native/NativeTextFont.h"
#include "native/NativeTextRenderer.h"
#include "native/TextPictureCache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace brivon;

namespace {

const QString family = QStringLiteral("DejaVu Sans");

// The smallest rectangle holding every pixel with more than a trace of alpha; empty for none.
QRect inkOf(const QImage& picture, const QRect& within = QRect(0, 0, 1280, 720)) {
    // A default QRect is null, and uniting a null rectangle with a pixel gives just that pixel, so
    // the first hit needs no special case. `within` has to lie inside the picture, as rows and
    // columns are read without a bounds check.
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        // The alpha is taken as the fourth byte of each pixel, which fits the RGBA8888 formats and
        // not every 32-bit one.
        const uchar* row = picture.constScanLine(y);
        for (int x = within.left(); x <= within.right(); ++x)
            if (row[4 * x + 3] > 16) ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// Registers the fonts on every call, so a test can run alone or in any order. A missing picture
// fails the test with the text as message but does not stop it; the caller then gets a null image.
QImage render(const NativeTextRecipe& recipe, quint32 argb = 0xFFFFFFFF, const NativeEffects& effects = {}) {
    NativeCompositor::registerFonts();
    const std::optional<QImage> picture = NativeTextRenderer::render(recipe, argb, effects);
    EXPECT_TRUE(picture.has_value()) << recipe.text.toStdString();
    return picture.value_or(QImage());
}

// The size is a share of the canvas height: 0.12 × 720 = 86.4 px, the figure the tests below
// calculate with.
NativeTextRecipe text(const QString& words, double arc = 0, const QString& align = QStringLiteral("center")) {
    return {.text = words, .size = 0.12, .align = align, .font = family, .arc = arc};
}

}  // namespace

TEST(NativeText, RecipeStringNamesEverythingThatShapesThePicture) {
    // The text holds the separator itself and a letter beyond ASCII; both are expected in the
    // string unescaped.
    const NativeTextRecipe recipe{.text = "Olá|x", .size = 0.12, .align = "left", .bold = true, .font = family, .arc = 90};
    // 0.1 + 0.2 is not exactly 0.3 as a double, so the string has to carry all the digits that
    // tell the two apart.
    NativeEffects effects{.strokeWidth = 6, .strokeArgb = 4278190335u, .glowRadius = 0.1 + 0.2};
    EXPECT_EQ(NativeRecipeString::of(recipe, 4294901760u, effects),
              "Olá|x|0.12|left|true|false|DejaVu Sans|90.0|4294901760|Effects(strokeWidth: 6.0, "
              "strokeArgb: 4278190335, shadowDx: 0.0, shadowDy: 0.0, shadowBlur: 0.0, shadowArgb: 0, "
              "hasShadow: false, glowRadius: 0.30000000000000004, glowArgb: 0, bevelDepth: 0.0, bevelHi: 0, bevelLo: 0)");
    // Changes one field that the first string shows as 0. A field that did not alter the string
    // would let textImage() treat an outdated picture as current.
    const QString before = NativeRecipeString::of(recipe, 4294901760u, effects);
    effects.glowArgb = 1;
    EXPECT_NE(NativeRecipeString::of(recipe, 4294901760u, effects), before);
    // Sections 0 to 6 are the fields before the colour: text, size, align, bold, italic, font and
    // arc. Text and font are empty by default.
    EXPECT_EQ(NativeRecipeString::of(NativeTextRecipe{}, 0, {}).section(u'|', 0, 6), "|0.12|center|false|false||0.0");

    struct Real {
        double value;
        const char* text;
    };
    // Whole numbers keep a ".0", negative zero keeps its sign, and exponents have a sign and at
    // least two digits.
    for (const Real r : {Real{-0.0, "-0.0"}, Real{1e300, "1e+300"}, Real{1e16, "1e+16"}, Real{123, "123.0"},
                         Real{-2.5, "-2.5"}, Real{1e-7, "1e-07"}})
        EXPECT_EQ(NativeRecipeString::real(r.value), r.text);
}

TEST(NativeText, TextImageAnswersEveryFormOfKey) {
    // Two layers share the id "t", and the first must answer. Its clip 0 is a text and its clip 1
    // a colour; layer "c" is the reverse, a colour with a text clip.
    const NativeScene scene(Json::parse(R"({"mappings": [
        {"id": "t", "paint": {"type": "text", "text": "own", "argb": 1},
         "clips": [{"paint": {"type": "text", "text": "first"}}, {"paint": {"type": "color"}}],
         "effects": {"glow": {"argb": 5}}},
        {"id": "c", "paint": {"type": "color"}, "clips": [{"paint": {"type": "text", "text": "clip"}}]},
        {"id": "t", "paint": {"type": "text", "text": "second layer of that id"}}]})"),
                            1280, 720);
    NativeCompositor compositor(nullptr, QString());
    // layerT is true where the answer comes from layer "t", whose glow gives no radius and so
    // shows the default of 24; layer "c" has no effects.
    struct Case {
        const char* key;
        const char* text;  // nullptr: no answer
        bool layerT = true;
    };
    // An index that names a clip decides alone: "t#1" is a colour, so there is no answer. An index
    // beyond the clips, a negative one or one that is no number falls back to the layer's own
    // text, as "t#2", "t#-1" and "t#1#2" do. "+0" counts as 0.
    const Case cases[] = {
        {"text:", nullptr},       {"text:#", nullptr},      {"text:t", "own"},         {"text:t#", "own"},
        {"text:t#0", "first"},    {"text:t#+0", "first"},   {"text:t#1", nullptr},     {"text:t#2", "own"},
        {"text:t#-1", "own"},     {"text:t#1#2", "own"},    {"text:t#x", "own"},       {"text:#t", "own"},
        {"text:c", nullptr},      {"text:c#0", "clip", false}, {"text:nobody", nullptr}, {"tex", nullptr},
    };
    for (const Case& c : cases) {
        // std::nullopt stands for a caller that holds no picture yet, so each answer has to bring
        // its image.
        const auto answer = compositor.textImage(QString::fromUtf8(c.key), scene, std::nullopt);
        if (!c.text) {
            EXPECT_FALSE(answer.has_value()) << c.key;
            continue;
        }
        ASSERT_TRUE(answer.has_value()) << c.key;
        EXPECT_EQ(answer->recipe.section(u'|', 0, 0), c.text) << c.key;
        // A clip's text is drawn with its layer's effects.
        EXPECT_EQ(answer->recipe.contains("glowRadius: 24.0"), c.layerT) << c.key;
        ASSERT_TRUE(answer->image.has_value()) << c.key;
        EXPECT_EQ(answer->image->size(), QSize(1280, 720));
        EXPECT_EQ(answer->image->format(), QImage::Format_RGBA8888_Premultiplied);
    }

    const auto first = compositor.textImage("text:t", scene, std::nullopt);
    // With the current recipe passed in, the answer repeats the recipe and leaves the image out;
    // with any other string, as in the last check, the image comes along.
    const auto again = compositor.textImage("text:t", scene, first->recipe);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->recipe, first->recipe);
    EXPECT_FALSE(again->image.has_value());
    EXPECT_TRUE(compositor.textImage("text:t", scene, QStringLiteral("stale"))->image.has_value());
}

TEST(NativeText, EmptyTextIsTransparentStraightAndNothingAlongAnArc) {
    const NativeScene scene(Json::parse(R"({"mappings": [{"id": "arc", "paint": {"type": "text", "arc": 90}},
                                                         {"id": "flat", "paint": {"type": "text"}}]})"),
                            1280, 720);
    NativeCompositor compositor(nullptr, QString());
    const auto arc = compositor.textImage("text:arc", scene, std::nullopt);
    // An answer without an image differs from no answer: the key names a text layer, but there is
    // nothing to draw.
    ASSERT_TRUE(arc.has_value());
    EXPECT_FALSE(arc->image.has_value());
    const auto flat = compositor.textImage("text:flat", scene, std::nullopt);
    ASSERT_TRUE(flat.has_value() && flat->image.has_value());
    EXPECT_TRUE(inkOf(*flat->image).isEmpty());

    // Line feeds along an arc are blanks: a picture, with nothing to see.
    EXPECT_TRUE(inkOf(render(text("\n\n", 90))).isEmpty());
    // A line taller than the canvas is centred on it like any block, not left out.
    EXPECT_FALSE(inkOf(render({.text = "big", .size = 0.9, .font = family})).isEmpty());
    // render() itself expects a picture, so a negative size must give a transparent one, not none.
    EXPECT_TRUE(inkOf(render({.text = "none", .size = -1, .font = family})).isEmpty());
}

TEST(NativeText, StraightTextIsAlignedInItsBoxAndCentredVertically) {
    struct Case {
        const char* align;
        // QRect::right() is the last column inside the rectangle, hence the + 1 for the outer
        // edge.
        int (*edge)(const QRect&);
        double expected;
    };
    // The box leaves 4 % of the width free at each side: 1280 × 0.04 = 51.2 and 1280 × 0.96 =
    // 1228.8.
    const Case cases[] = {
        {"left", [](const QRect& r) { return r.left(); }, 51.2},
        {"centre", [](const QRect& r) { return (r.left() + r.right() + 1) / 2; }, 640},
        {"right", [](const QRect& r) { return r.right() + 1; }, 1228.8},
    };
    for (const Case& c : cases) {
        const QRect ink = inkOf(render(text("HIH", 0, QString::fromLatin1(c.align))));
        // Side bearings of about a tenth of the size lie between the box and the ink.
        EXPECT_NEAR(c.edge(ink), c.expected, 10) << c.align;
        // The line's height is centred, not its capitals, so the ink may lie some pixels off 360.
        EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, 360, 20) << c.align;
    }
}

TEST(NativeText, ATextTallerThanTheCanvasShowsItsMiddleLines) {
    // Lines of 1.2 × 86.4: twelve make a block of 1244 centred on the canvas, whose lines 4 to 9 lie
    // where six lines alone lie.
    const QImage twelve = render(text("L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\nL11\nL12"));
    const QImage middle = render(text("L4\nL5\nL6\nL7\nL8\nL9"));
    // Between the foot of line 3 and the top of line 10's capitals.
    const QRect between(0, 40, 1280, 640);
    EXPECT_EQ(inkOf(twelve, between), inkOf(middle));
    // Lines 3 and 10 reach onto the canvas at its edges.
    EXPECT_LT(inkOf(twelve).top(), 40);
    EXPECT_GT(inkOf(twelve).bottom(), 680);
}

TEST(NativeText, EffectsAreDrawingsUnderTheText) {
    const NativeTextRecipe recipe = text("Shadow");
    const QRect plain = inkOf(render(recipe));
    // A text of no colour shows only its effects: the shadow moved by dx × 2/3, sharp.
    const QRect shadow = inkOf(render(recipe, 0, {.shadowDx = 30, .shadowDy = -15, .shadowArgb = 0xFF00FF00, .hasShadow = true}));
    // 30 × 2/3 = 20 to the right and −15 × 2/3 = −10, which is upwards.
    EXPECT_NEAR(shadow.left() - plain.left(), 20, 1);
    EXPECT_NEAR(shadow.top() - plain.top(), -10, 1);
    // The same size shows that a shadow without blur does not spread.
    EXPECT_EQ(shadow.size(), plain.size());

    // A blurred shadow and a glow spread beyond the ink; the text itself stays on top.
    const NativeEffects all{.strokeWidth = 6, .strokeArgb = 0xFF0000FF, .shadowDx = 8, .shadowDy = 8, .shadowBlur = 12,
                            .shadowArgb = 0xFF000000, .hasShadow = true, .glowRadius = 24, .glowArgb = 0xFFFF0000,
                            .bevelDepth = 8, .bevelHi = 0xB3FFFFFF, .bevelLo = 0xB3000000};
    const QImage full = render(recipe, 0xFF00FF00, all);
    const QRect spread = inkOf(full);
    // The shadow's shift alone comes to 8 × 2/3 ≈ 5.3 px, less than the 8 px asked for here.
    EXPECT_LT(spread.left(), plain.left() - 8);
    EXPECT_GT(spread.bottom(), plain.bottom() + 8);
    const QImage filled = render(recipe, 0xFF00FF00);
    // Counts only pixels that the plain text covers fully. At antialiased edges the effects shine
    // through, so those pixels differ rightly.
    int fillKept = 0;
    int fillPixels = 0;
    for (int y = plain.top(); y <= plain.bottom(); ++y)
        for (int x = plain.left(); x <= plain.right(); ++x)
            if (filled.pixelColor(x, y).alpha() == 255) {
                ++fillPixels;
                if (full.pixel(x, y) == filled.pixel(x, y)) ++fillKept;
            }
    // The comparison is strict, so it also fails if no opaque pixel was found: 0 > 0 is false.
    EXPECT_GT(fillKept, fillPixels * 9 / 10);

    // The bevel: two drawings moved by 2/3 of the depth either way, each blurred.
    const QRect bevel = inkOf(render(recipe, 0, {.bevelDepth = 6, .bevelHi = 0xFFFFFFFF, .bevelLo = 0xFF000000}));
    // 6 × 2/3 = 4 px to each side; the tolerance of 2 leaves room for the blur.
    EXPECT_NEAR(bevel.left(), plain.left() - 4, 2);
    EXPECT_NEAR(bevel.right(), plain.right() + 4, 2);
}

TEST(NativeText, ArcTextBendsWithinItsCircle) {
    // The word reads the same from both ends, so its ink should stay centred when bent.
    const NativeTextRecipe straight = text("HIHOHIH");
    const double width = inkOf(render(straight)).width();
    for (const double arc : {90.0, -90.0}) {
        const QImage picture = render(text("HIHOHIH", arc));
        const QRect ink = inkOf(picture);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 640, 4) << arc;
        // A quarter of a circle whose circumference is four times the text's width.
        const double radius = width / (M_PI / 2);
        // The chord of a quarter circle is 2r × sin 45°. A width of 400, say, gives r ≈ 255 and a
        // chord of about 360; the extra 100 is for letters that lean out at the ends.
        EXPECT_LT(ink.width(), 2 * radius * std::sin(M_PI / 4) + 100) << arc;
        // A strip of 20 columns around the centre at 640, and below it one of 40 columns from the
        // left end of the ink.
        const QRect middle = inkOf(picture, QRect(630, 0, 20, 720));
        const QRect end = inkOf(picture, QRect(ink.left(), 0, 40, 720));
        if (arc > 0) {
            // An arch: the middle touches the centre from above, the ends go down.
            EXPECT_NEAR(middle.bottom(), 360, 4);
            // The ends of a quarter circle lie r × (1 − cos 45°) ≈ 0.29r from its middle; only 30
            // % of that is asked for, about 22 px for r = 255.
            EXPECT_GT(end.bottom(), middle.bottom() + radius * (1 - std::cos(M_PI / 4)) * 0.3);
            EXPECT_GT(ink.top(), 360 - 86.4);
        } else {
            // The middle letter stands on the same height for either sign of the arc; only the
            // direction of the ends changes.
            EXPECT_NEAR(middle.bottom(), 360, 4);
            EXPECT_LT(end.top(), middle.top() - radius * (1 - std::cos(M_PI / 4)) * 0.3);
            EXPECT_LT(ink.bottom(), 360 + 86.4);
        }
    }
    // Below half a degree the text stays straight; beyond 350 it bends as 350.
    EXPECT_EQ(render(text("HIHOHIH", 0.4)), render(straight));
    // Half a degree itself already bends, so the limit belongs to the curved side.
    EXPECT_NE(render(text("HIHOHIH", 0.5)), render(straight));
    // 720 is clamped, not wrapped: taken modulo 360 it would be 0 and give straight text.
    EXPECT_EQ(render(text("HIHOHIH", 720)), render(text("HIHOHIH", 350)));
}

TEST(NativeText, BoldAndItalicOnlyAsFacesOfTheFamily) {
    NativeTextRecipe bold = text("Weight");
    bold.bold = true;
    EXPECT_GT(inkOf(render(bold)).width(), inkOf(render(text("Weight"))).width() + 10);

    using Face = NativeTextFont::Face;
    // With no oblique face, asking for bold and italic finds nothing, although a bold face exists:
    // a face must match both wishes.
    const QList<Face> book{{"Book", 400, false}, {"Bold", 700, false}};
    // Black stands before Bold in the list, so taking the first heavy face would fail the bold
    // case.
    const QList<Face> wide{{"Book", 400, false}, {"Light", 300, false}, {"Black", 900, false},
                           {"Bold", 700, false}, {"Oblique", 400, true}, {"Bold Oblique", 700, true}};
    struct Case {
        const QList<Face>* faces;
        bool bold;
        bool italic;
        const char* face;  // nullptr: the plain face stays
    };
    const Case cases[] = {
        {&book, true, false, "Bold"},    {&book, true, true, nullptr},   {&book, false, true, nullptr},
        {&wide, true, false, "Bold"},    {&wide, false, true, "Oblique"}, {&wide, true, true, "Bold Oblique"},
    };
    for (const Case& c : cases) {
        const std::optional<Face> face = NativeTextFont::faceWith(*c.faces, c.bold, c.italic);
        EXPECT_EQ(face ? face->style.toStdString() : "plain", c.face ? c.face : "plain");
    }
    // The recipe names no font, and a usable family must still come out.
    NativeTextRecipe system{.text = "x"};
    system.bold = true;
    EXPECT_FALSE(NativeTextFont::of(system, 20).family().isEmpty());
}

TEST(NativeText, PicturesStayWithinTheCacheBudget) {
    TextPictureCache cache;
    QImage picture(1280, 720, QImage::Format_RGBA8888_Premultiplied);
    for (int i = 0; i < 100; ++i) {
        // copy() gives each entry pixels of its own. One picture takes 1280 × 720 × 4 = 3,686,400
        // bytes, a hundred about 369 MB.
        cache.insert(QString::number(i), picture.copy());
        // Eleven pictures still fit, so nothing may have been dropped by now.
        if (i == 10) {
            EXPECT_TRUE(cache.find("0").has_value());
        }
    }
    EXPECT_LE(cache.bytes(), TextPictureCache::defaultBudget);
    // The division rounds down to the number of whole pictures that fit, so no more may be dropped
    // than the budget demands.
    EXPECT_EQ(cache.size(), TextPictureCache::defaultBudget / picture.sizeInBytes());
    EXPECT_TRUE(cache.contains("99"));
    EXPECT_FALSE(cache.contains("0"));

    // The picture just drawn stays even alone above the budget.
    NativeCompositor compositor(nullptr, QString(), 1);
    // With a budget of one byte every picture is too large. Each new text must still be kept and
    // push out the one before, which leaves exactly one entry.
    for (const char* words : {"one", "two", "three"}) {
        const NativeScene scene(
            Json::parse(std::string(R"({"mappings": [{"id": "a", "paint": {"type": "text", "text": ")") + words + "\"}}]}"),
            1280, 720);
        EXPECT_TRUE(compositor.textImage("text:a", scene, std::nullopt)->image.has_value());
        EXPECT_EQ(compositor.texts().size(), 1);
    }
}

TEST(NativeText, BlurCoverAndTheFontFolder) {
    QImage dot(9, 9, QImage::Format_RGBA8888_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixelColor(4, 4, Qt::white);
    // A radius of 0 must change nothing.
    EXPECT_EQ(NativeCompositor::blur(dot, 0), dot);
    const QImage blurred = NativeCompositor::blur(dot, 1.5);
    EXPECT_EQ(blurred.size(), dot.size());
    EXPECT_LT(blurred.pixelColor(4, 4).alpha(), 255);
    EXPECT_GT(blurred.pixelColor(5, 4).alpha(), 0);
    // The edges extend: a plane stays the same plane.
    QImage plane(20, 10, QImage::Format_ARGB32_Premultiplied);
    plane.fill(QColor(10, 200, 30));
    // QImage compares the format too, so the blur has to hand back the format it was given.
    EXPECT_EQ(NativeCompositor::blur(plane, 6), plane);

    // A square doubled: its middle 640 × 360 fills the canvas, its top rows are cut away.
    QImage square(640, 640, QImage::Format_RGBA8888_Premultiplied);
    square.fill(Qt::red);
    // Row 0 must vanish in the cut, while row 400 must show up at a position that can be worked
    // out.
    for (int x = 0; x < 640; ++x) {
        square.setPixelColor(x, 0, Qt::blue);
        square.setPixelColor(x, 400, Qt::blue);
    }
    // The larger of 1280 / 640 and 720 / 640 sets the scale, 2. Of the 1280 rows that result,
    // (1280 − 720) / 2 = 280 go at the top and as many at the bottom.
    const QImage covered = NativeCompositor::cover(square);
    EXPECT_EQ(covered.size(), QSize(1280, 720));
    EXPECT_EQ(covered.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(covered.pixelColor(1279, 719), QColor(Qt::red));
    // Source row 400 lands on 2 × 400 − 280 = 520. Scaling may mix the blue line with the red
    // around it, so only a clear share of blue is asked for.
    EXPECT_GT(covered.pixelColor(640, 2 * 400 - 280).blue(), 100);
    EXPECT_TRUE(NativeCompositor::cover(QImage()).isNull());
    // The highest byte is the alpha: 0x80 = 128.
    EXPECT_EQ(NativeCompositor::color(0x80FF0000), QColor(255, 0, 0, 128));

    QTemporaryDir dir;
    // The font is read from the assets folder beside the test program, so the test needs it there.
    const QString font = QDir(QCoreApplication::applicationDirPath()).filePath("assets/fonts/DejaVuSans.ttf");
    ASSERT_TRUE(QFile::copy(font, dir.filePath("Upper.TTF")));
    ASSERT_TRUE(QFile::copy(font, dir.filePath("other.otf")));
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // Three files give one entry: both copies hold the same font, and the empty notes.txt adds
    // none.
    EXPECT_EQ(NativeCompositor::registerFontFolder(dir.path()).size(), 1);
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(NativeCompositor::registerFontFolder(dir.filePath("missing")).isEmpty());
}
