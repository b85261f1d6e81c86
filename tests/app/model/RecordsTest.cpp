/*
 * Checks the small value records of the model and the names of its enumerations. Records are
 * compared by value, and where they have a hash, equal records must hash alike. A copy changes the
 * given fields and keeps the others, ids among them. Enumerations have two texts: a fixed name
 * that is read back, and a label that depends on the language.
 */
#include "ModelTestSupport.h"

#include "model/AlignmentSnapshot.h"
#include "model/AudioSource.h"
#include "model/AudioTrack.h"
#include "model/Interpolation.h"
#include "model/LayerGroup.h"
#include "model/LibraryPaint.h"
#include "model/Marker.h"
#include "model/MeshWarp.h"
#include "model/Modulation.h"
#include "model/ShapeKind.h"
#include "model/TextPaint.h"

#include <unordered_set>

using namespace brivon;
using namespace std::chrono_literals;

// A grid of cols by rows cells has (cols + 1) * (rows + 1) points, so 3 by 3 needs 16 offsets.
// They are stored row by row: index(1, 2) is 2 * 4 + 1 = 9, the column being the first argument.
TEST(MeshWarp, EqualByValueAndAlwaysAWholeGrid) {
    const MeshWarpPtr flat = MeshWarp::flat(3, 3);
    EXPECT_EQ(flat->offsets.size(), 16u);
    EXPECT_TRUE(flat->isFlat());
    EXPECT_EQ(flat->index(1, 2), 9);

    std::vector<QPointF> offsets(16, QPointF(0, 0));
    // A single moved point, at column 1 of row 1, is enough to make the mesh bent.
    offsets[5] = QPointF(0.01, -0.02);
    const MeshWarpPtr bent = MeshWarp::make({.cols = 3, .rows = 3, .offsets = offsets});
    const MeshWarpPtr sameBent = MeshWarp::make({.cols = 3, .rows = 3, .offsets = offsets});
    EXPECT_FALSE(bent->isFlat());
    // Compares the records, not the pointers, which belong to two separate objects.
    EXPECT_EQ(*bent, *sameBent);
    EXPECT_EQ(bent->hash(), sameBent->hash());
    EXPECT_FALSE(*bent == *flat);
    // The grid size is part of the value: two flat meshes of different size are not equal.
    EXPECT_FALSE(*flat == *MeshWarp::flat(3, 2));
    // -0.0 compares equal to 0.0 but has other bits, so a hash over the raw bits would break the
    // rule that equal values hash alike. The grid left out here defaults to 3 by 3.
    std::vector<QPointF> negativeZero(16, QPointF(-0.0, 0));
    EXPECT_EQ(MeshWarp::make({.offsets = negativeZero})->hash(), flat->hash());

    // A list that does not fit the grid reads flat; sizes below one cell become one.
    EXPECT_TRUE(MeshWarp::make({.cols = 2, .rows = 2, .offsets = offsets})->isFlat());
    // A 2 by 2 grid needs 9 offsets; the 16 given are replaced as a whole, not cut to length.
    EXPECT_EQ(MeshWarp::make({.cols = 2, .rows = 2, .offsets = offsets})->offsets.size(), 9u);
    const MeshWarpPtr tiny = MeshWarp::flat(0, -4);
    EXPECT_EQ(tiny->cols, 1);
    EXPECT_EQ(tiny->rows, 1);
    EXPECT_EQ(tiny->offsets.size(), 4u);
}

// Channel order counts: {0, 1} and {1, 0} name the same inputs but are different values. A device
// that is not set also differs from one that is, even under the same device name.
TEST(AudioTrackInput, EqualOnlyWithChannelsInTheSameOrder) {
    const AudioTrackInput a{.device = QStringLiteral("hw:1"), .deviceName = "Placa", .channels = {0, 1}};
    const AudioTrackInput b{.device = QStringLiteral("hw:1"), .deviceName = "Placa", .channels = {0, 1}};
    const AudioTrackInput swapped{.device = QStringLiteral("hw:1"), .deviceName = "Placa", .channels = {1, 0}};
    const AudioTrackInput noDevice{.deviceName = "Placa", .channels = {0, 1}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == swapped);
    EXPECT_FALSE(a == noDevice);
}

TEST(Modulation, EqualOverAllFieldsAndTrackClearsOnlyByFlag) {
    const Modulation base{.id = "l.mod1", .source = AudioSource::bass, .prop = AnimProp::contentScale(),
                          .mode = ModulationMode::add, .max = 0.2, .track = QStringLiteral("t1")};
    // These fields were not given above, so this pins their defaults.
    EXPECT_EQ(base.min, 0);
    EXPECT_EQ(base.attackMs, 10);
    EXPECT_EQ(base.releaseMs, 250);
    EXPECT_TRUE(base.enabled);

    const Modulation same = base.copyWith({});
    EXPECT_EQ(base, same);
    EXPECT_EQ(base.hash(), same.hash());
    // The set needs both the hash and the comparison to agree before it finds the copy.
    std::unordered_set<Modulation> set = {base};
    EXPECT_TRUE(set.contains(same));
    // Changing a single field by the smallest step must break equality.
    EXPECT_FALSE(base == base.copyWith({.releaseMs = 251}));
    EXPECT_FALSE(base == base.copyWith({.prop = AnimProp::contentX()}));

    // An absent track in a copy means "keep"; only clearTrack removes it, and it wins over a track
    // given with it.
    EXPECT_EQ(base.copyWith({.enabled = false}).track, QStringLiteral("t1"));
    EXPECT_FALSE(base.copyWith({.track = QStringLiteral("t2"), .clearTrack = true}).track.has_value());
    EXPECT_EQ(base.copyWith({.source = AudioSource::beat}).id, "l.mod1");
}

// Each record is copied with one field changed. The id must survive, and so must a field that was
// not given, since an edit made through such a copy would otherwise lose data without notice.
TEST(Records, CopiesKeepTheirIds) {
    const MarkerPtr marker = Marker::make({.id = "m1", .name = "Cena 1", .time = 2s});
    const MarkerPtr moved = marker->copyWith({.time = 5s});
    EXPECT_EQ(moved->id, "m1");
    EXPECT_EQ(moved->name, "Cena 1");
    EXPECT_EQ(moved->time, 5s);

    const LayerGroupPtr group = LayerGroup::make({.id = "pasta-1", .name = "Pasta 1"});
    // Visible and fully opaque are the defaults of a group.
    EXPECT_TRUE(group->visible);
    EXPECT_DOUBLE_EQ(group->opacity, 1.0);
    const LayerGroupPtr folded = group->copyWith({.collapsed = true});
    EXPECT_EQ(folded->id, "pasta-1");
    EXPECT_TRUE(folded->collapsed);
    EXPECT_FALSE(group->collapsed);

    // The input has no device, yet it is present; the copy must keep that apart from having no
    // input.
    const AudioTrackPtr live = AudioTrack::make({.id = "t1", .name = "Entrada", .input = AudioTrackInput{.channels = {2}}});
    const AudioTrackPtr muted = live->copyWith({.muted = true});
    EXPECT_EQ(muted->id, "t1");
    EXPECT_TRUE(muted->input.has_value());
    EXPECT_DOUBLE_EQ(muted->volume, 1.0);

    // Clip copies cannot clear a name or media duration.
    const ClipPtr clip = brivon::testing::clipOf(0s, 1s)->copyWith({.name = QStringLiteral("Abertura"), .mediaDuration = 3s});
    // Changing the length alone keeps both optional fields set just before.
    const ClipPtr longer = clip->copyWith({.length = 2s});
    EXPECT_EQ(longer->id, "clip");
    EXPECT_EQ(longer->name, QStringLiteral("Abertura"));
    EXPECT_EQ(longer->mediaDuration, Duration(3s));

    const AlignmentSnapshotPtr snapshot = AlignmentSnapshot::make(
        {.id = "al-abc", .name = "Alinhamento 1", .vertices = {{"l1", {QPointF(0, 0)}}, {"l2", {QPointF(1, 1), QPointF(0, 1)}}}});
    // An unknown layer id gives a null pointer, so the result has to be tested before it is
    // dereferenced.
    ASSERT_NE(snapshot->verticesOf("l2"), nullptr);
    EXPECT_EQ(snapshot->verticesOf("l2")->size(), 2u);
    EXPECT_EQ(snapshot->verticesOf("l3"), nullptr);
    // The vertices are a list of pairs rather than a sorted map, and a copy keeps its order.
    EXPECT_EQ(snapshot->copyWith({.name = QStringLiteral("Palco")})->vertices.front().first, "l1");
}

// The enumerators are listed by hand, so a new one is covered only once it is added to its list.
// The round trip alone would not notice a renamed text, so some names are also compared with
// literals.
TEST(Enumerations, NamesReadBack) {
    for (ShapeKind kind : {ShapeKind::quad, ShapeKind::triangle, ShapeKind::ellipse, ShapeKind::polygon})
        EXPECT_EQ(shapeKindByName(shapeKindName(kind)), kind);
    for (Interpolation easing : {Interpolation::linear, Interpolation::easeIn, Interpolation::easeOut,
                                 Interpolation::easeInOut, Interpolation::hold})
        EXPECT_EQ(interpolationByName(interpolationName(easing)), easing);
    for (AudioSource source : {AudioSource::level, AudioSource::bass, AudioSource::mid, AudioSource::high, AudioSource::beat})
        EXPECT_EQ(audioSourceByName(audioSourceName(source)), source);
    EXPECT_EQ(interpolationName(Interpolation::easeInOut), "easeInOut");
    EXPECT_EQ(audioSourceName(AudioSource::mid), "mid");
    EXPECT_EQ(modulationModeByName("add"), ModulationMode::add);
    EXPECT_EQ(textAlignmentByName("right"), TextAlignment::right);
    EXPECT_EQ(libraryKindByName("image"), LibraryKind::image);
    // Lookup by name is exact: case counts, a trailing space is not trimmed, and no match gives an
    // empty optional.
    for (const char* unknown : {"Quad", "ellipse ", ""}) EXPECT_FALSE(shapeKindByName(QString::fromLatin1(unknown))) << unknown;
    EXPECT_FALSE(interpolationByName("smooth"));
    EXPECT_FALSE(modulationModeByName("mul"));
    // Three corners fix only an affine mapping; a homography needs four point pairs.
    EXPECT_TRUE(usesHomography(ShapeKind::ellipse));
    EXPECT_FALSE(usesHomography(ShapeKind::triangle));
}

// The language comes in as an argument, so labels in several languages can be asked for side by
// side.
TEST(Enumerations, LabelsComeFromTheGivenLanguage) {
    const AppLocalizations en(Language::en);
    const AppLocalizations pt(Language::pt);
    const AppLocalizations es(Language::es);
    const AppLocalizations it(Language::it);
    EXPECT_EQ(shapeKindLabel(ShapeKind::polygon, en), "Polygon");
    EXPECT_EQ(shapeKindLabel(ShapeKind::quad, pt), QStringLiteral("Quadrilátero"));
    // The label is not the stored name: easeInOut reads "Smooth" to the user, while
    // interpolationByName refuses "smooth".
    EXPECT_EQ(interpolationLabel(Interpolation::easeInOut, en), "Smooth");
    EXPECT_EQ(interpolationLabel(Interpolation::easeInOut, pt), "Suave");
    EXPECT_EQ(interpolationLabel(Interpolation::hold, es), "Mantener");
    EXPECT_EQ(interpolationLabel(Interpolation::easeIn, it), "Accelera");
    EXPECT_EQ(audioSourceLabel(AudioSource::mid, en), "Mids");
    EXPECT_EQ(audioSourceLabel(AudioSource::high, en), "Highs");
    EXPECT_EQ(AnimProp::contentScale().label(en), "Scale");
    EXPECT_EQ(AnimProp::shadowBlur().label(en), "Blur");
    // Vertex indices count from 0 and labels from 1, so index 11 reads "Vertex 12".
    EXPECT_EQ(AnimProp::vertexX(0).label(en), "Vertex 1 X");
    EXPECT_EQ(AnimProp::vertexY(11).label(en), "Vertex 12 Y");
    EXPECT_EQ(AnimProp::vertexY(0).label(pt), QStringLiteral("Vértice 1 Y"));
    // A label equal to the property's own name would mean that its translation is lacking in that
    // language.
    for (const AnimProp& prop : AnimProp::named())
        for (const AppLocalizations* l10n : {&en, &es, &it, &pt})
            EXPECT_NE(prop.label(*l10n), prop.name()) << prop.name().toStdString();
}
