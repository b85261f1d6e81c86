/*
 * Pins the JSON form of a scene in both directions. Text passes through decodeJson to a JSON value
 * and sceneFromJson to a scene; toJson and encodeJson lead back. Fixtures check whole documents,
 * literal texts check the spelling of single values, and the refusal tests check which kind of
 * error each bad document raises. Limits on nesting, time range and finite numbers are tested at
 * their edges, and saved fuzzer inputs run through the same checks as the fuzzer.
 */
#include "ModelTestSupport.h"
#include "fuzz/SceneJsonFuzzBody.h"

#include "model/FormatError.h"
#include "model/LibraryPaint.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"
#include "model/TextPaint.h"

#include <QDir>
#include <QFile>

#include <limits>
#include <stdexcept>

using namespace brivon;
using namespace std::chrono_literals;
using brivon::testing::colourLayer;
using brivon::testing::english;
using brivon::testing::nearPoint;
using brivon::testing::nearPoints;
using brivon::testing::sceneWith;

namespace {

// BRIVON_MODEL_FIXTURES has to be a string literal from the build, as it is joined to the slash at
// compile time. A file that cannot be opened throws, so a test cannot go on with empty text.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(BRIVON_MODEL_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name.toStdString());
    return file.readAll();
}

// The fixture's own content in the writer's spelling: same keys, order and JSON number kinds.
QByteArray canonical(const QByteArray& text) {
    // Goes through the JSON layer only, never through a scene, so the result does not depend on
    // the reader and writer under test.
    return encodeJson(decodeJson(text));
}

// Errors of the decoder and of the scene reader both pass through, so the refusal tests can use
// this one call.
ScenePtr read(const QByteArray& text) {
    return sceneFromJson(decodeJson(text), english());
}

// Compact by default, so that texts compare without regard to layout.
QByteArray write(const ScenePtr& scene, JsonStyle style = JsonStyle::compact) {
    return encodeJson(toJson(*scene), style);
}

// A document of one layer, with the given text in place of the layer's object.
QByteArray withLayer(const char* layer) {
    // The layer's text is not checked here, which lets tests pass in broken layers.
    return QByteArray(R"({"mappings": [)") + layer + "]}";
}

// Uses the older "corners" key instead of a "shape" object; both are read.
constexpr const char* plainLayer = R"({"id": "a", "corners": [[0, 0], [1, 0], [1, 1], [0, 1]], "paint": {"type": "none"}})";

}  // namespace

TEST(SceneJson, DocumentsOfThisWriterRoundTripByteForByte) {
    const struct {
        const char* file;
        int version;
    } cases[] = {{"v4-every-record.json", 4}, {"v5-audio.json", 5}, {"v6-library.json", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray text = fixture(c.file);
        const ScenePtr scene = read(text);
        // The version is worked out from the scene's content, so it shows that the records which
        // call for it were read.
        EXPECT_EQ(scene->formatVersion(), c.version);
        // Catches keys that the reader drops, as they would be absent from the written text.
        EXPECT_EQ(write(scene), canonical(text));
        // The indented form must hold the same data as the compact one.
        EXPECT_EQ(write(read(write(scene, JsonStyle::indented))), write(scene));
    }
}

// Each older document is paired with the text it should become once read and written. The values
// need not survive as they were spelled, only with the meaning the expected file gives them.
TEST(SceneJson, LegacyAndLenientFormsReadAsTheirCurrentForm) {
    for (const char* name : {"legacy-single-output", "legacy-lenient-values"}) {
        SCOPED_TRACE(name);
        const ScenePtr scene = read(fixture(QString::fromLatin1(name) + ".json"));
        const QByteArray expected = canonical(fixture(QString::fromLatin1(name) + ".expected.json"));
        EXPECT_EQ(write(scene), expected);
        // The expected text must itself be stable: reading and writing it again changes nothing.
        EXPECT_EQ(write(read(expected)), expected);
    }
}

// A round trip cannot see a field that reader and writer swap alike; these values come from the
// fixture's text.
TEST(SceneJson, ReaderPutsEachKeyInItsField) {
    // The values asserted for similar fields differ from one another, such as fadeIn 250 ms and
    // fadeOut 500 ms, so a swapped pair fails.
    const ScenePtr scene = read(fixture("v4-every-record.json"));
    // Asserted because the lines below index both outputs.
    ASSERT_EQ(scene->outputs.size(), 2u);
    const ReferencePhoto& photo = *scene->outputs[0]->reference;
    EXPECT_EQ(photo.path, "library/3f2a9c0d1e4b5a6978877665544332211.jpg");
    EXPECT_DOUBLE_EQ(photo.opacity, 0.35);
    EXPECT_TRUE(nearPoint(photo.quad[2], QPointF(0.92, 0.95)));
    EXPECT_EQ(scene->outputs[1]->resolution, QSizeF(1280, 800));
    EXPECT_EQ(scene->transition, 1200ms);

    const QuadMapping& video = *scene->mappings[0];
    EXPECT_EQ(video.name, QStringLiteral("Wall"));
    EXPECT_EQ(video.groupId, QStringLiteral("pasta-1"));
    EXPECT_EQ(video.outputId, "out-1");
    EXPECT_EQ(video.paint->as<VideoPaint>()->path, "library/0a1b2c3d4e5f60718293a4b5c6d7e8f9.mp4");
    const Clip& clip = *video.clips[0];
    EXPECT_EQ(clip.start, 2000ms);
    EXPECT_EQ(clip.length, 4500ms);
    EXPECT_EQ(clip.fadeIn, 250ms);
    EXPECT_EQ(clip.fadeOut, 500ms);
    EXPECT_EQ(clip.trimStart, 1500ms);
    // Optional, as the length of the media may be unknown; the second clip has none and must read
    // as unset, not as 0.
    EXPECT_EQ(clip.mediaDuration, std::optional<Duration>(12000ms));
    EXPECT_DOUBLE_EQ(clip.speed, 1.5);
    EXPECT_DOUBLE_EQ(clip.volume, 0.5);
    EXPECT_DOUBLE_EQ(clip.opacity, 0.9);
    EXPECT_TRUE(clip.loop);
    EXPECT_FALSE(video.clips[1]->mediaDuration.has_value());
    EXPECT_TRUE(nearPoint(video.content.offset, QPointF(0.25, -0.125)));
    EXPECT_DOUBLE_EQ(video.content.scale, 1.5);
    EXPECT_DOUBLE_EQ(video.content.rotation, 90);
    EXPECT_EQ(video.keyframes[1].prop, AnimProp::vertexX(0));
    EXPECT_EQ(video.keyframes[1].time, 1000ms);
    EXPECT_EQ(video.keyframes[1].easing, Interpolation::easeInOut);
    EXPECT_EQ(video.keyframes[2].easing, Interpolation::hold);
    EXPECT_TRUE(video.mask->inverted);
    EXPECT_DOUBLE_EQ(video.mask->feather, 12.5);
    EXPECT_EQ(video.mask->vertices[1].outHandle, std::optional<QPointF>(QPointF(0.05, 0)));
    EXPECT_TRUE(nearPoint(video.effects.shadow->offset, QPointF(8, -4.5)));
    // Colours are 32-bit ARGB with alpha in the top byte: 0xCC is 204 of 255, so this black is 80
    // % opaque.
    EXPECT_EQ(video.effects.shadow->argb, 0xCC000000u);
    EXPECT_EQ(video.effects.glow->argb, 0xFF42C8F5u);
    EXPECT_EQ(video.effects.bevel->highlight, 0xB3FFFFFFu);
    EXPECT_EQ(video.effects.bevel->shadow, 0xB3000000u);
    EXPECT_EQ(video.mesh->cols, 2);
    EXPECT_EQ(video.mesh->rows, 1);
    // With 2 columns a row has 3 points, so index(1, 0) is 1 and index(1, 1) is 4. The values sit
    // in different rows, which would expose a transposed grid.
    EXPECT_TRUE(nearPoint(video.mesh->offsets[video.mesh->index(1, 0)], QPointF(0.01, -0.02)));
    EXPECT_TRUE(nearPoint(video.mesh->offsets[video.mesh->index(1, 1)], QPointF(0.00125, 0)));

    const QuadMapping& text = *scene->mappings[1];
    EXPECT_EQ(text.shape->kind, ShapeKind::polygon);
    EXPECT_EQ(text.shape->vertices[0].outHandle, std::optional<QPointF>(QPointF(0.1, -0.05)));
    // A vertex may have a handle on one side only, and the absent one stays unset.
    EXPECT_FALSE(text.shape->vertices[0].inHandle.has_value());
    EXPECT_EQ(text.shape->vertices[1].inHandle, std::optional<QPointF>(QPointF(-0.1, -0.05)));
    const TextPaint& paint = *text.paint->as<TextPaint>();
    EXPECT_EQ(paint.text, QStringLiteral("Olá\nMundo"));
    EXPECT_EQ(paint.align, TextAlignment::left);
    EXPECT_EQ(paint.fontFamily, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(paint.bold && paint.italic);
    EXPECT_DOUBLE_EQ(paint.arc, 45);
    EXPECT_EQ(paint.argb, 0xFF00FF00u);
    EXPECT_EQ(text.outputId, "out-2");
    EXPECT_TRUE(text.lumaKey && text.locked);
    EXPECT_FALSE(scene->mappings[2]->visible);
    EXPECT_EQ(scene->mappings[3]->paint->as<AssetVideoPaint>()->asset, "assets/effects/waves.mp4");
    // A flat mesh is kept as a mesh, along with its grid size, rather than read as none.
    EXPECT_TRUE(scene->mappings[3]->mesh->isFlat());

    const LayerGroup& group = *scene->groups[0];
    EXPECT_FALSE(group.visible);
    EXPECT_TRUE(group.collapsed);
    EXPECT_DOUBLE_EQ(group.opacity, 0.75);
    const AudioTrack& track = *scene->audioTracks[0];
    EXPECT_TRUE(track.muted);
    EXPECT_DOUBLE_EQ(track.volume, 0.8);
    const AudioClip& audio = *track.clips[0];
    EXPECT_EQ(audio.trimStart, 1000ms);
    EXPECT_EQ(audio.fadeIn, 500ms);
    EXPECT_EQ(audio.fadeOut, 2000ms);
    EXPECT_DOUBLE_EQ(audio.volume, 0.9);
    EXPECT_EQ(scene->markers[1]->time, 15250ms);
    const AlignmentSnapshot& snapshot = *scene->alignments[0];
    // Built without a time zone, so it is a local time.
    EXPECT_EQ(snapshot.createdAt, QDateTime(QDate(2024, 5, 1), QTime(20, 15, 30, 250)));
    ASSERT_EQ(snapshot.vertices.size(), 2u);
    // Snapshots keep the layers in the order of the document.
    EXPECT_EQ(snapshot.vertices[1].first, "color-3");
    EXPECT_EQ(snapshot.vertices[1].second.size(), 3u);

    const ScenePtr audioScene = read(fixture("v5-audio.json"));
    // The disabled modulation is read in full, and its min of 1 above a max of 0.5 is left as it
    // is, since that makes a downward range.
    const Modulation& off = audioScene->mappings[0]->modulations[1];
    EXPECT_EQ(off.source, AudioSource::beat);
    EXPECT_EQ(off.prop, AnimProp::vertexY(2));
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.track, QStringLiteral("live-1"));
    EXPECT_EQ(off.attackMs, 0);
    EXPECT_EQ(off.releaseMs, 1200);
    EXPECT_DOUBLE_EQ(off.min, 1);
    EXPECT_DOUBLE_EQ(off.max, 0.5);
    EXPECT_EQ(audioScene->mappings[0]->modulations[0].mode, ModulationMode::add);
    const AudioTrackInput& input = *audioScene->audioTracks[0]->input;
    EXPECT_EQ(input.device, QStringLiteral("alsa_input.usb-mic"));
    EXPECT_EQ(input.deviceName, "USB Mic");
    EXPECT_EQ(input.channels, (std::vector<int>{0, 1}));
    EXPECT_EQ(audioScene->autoGoBeats, 8);
    // A transition of 0 is a real value and must not turn into the default scene's 300 ms.
    EXPECT_EQ(audioScene->transition, 0ms);

    const ScenePtr library = read(fixture("v6-library.json"));
    EXPECT_EQ(library->mappings[0]->paint->as<LibraryPaint>()->libraryKind, LibraryKind::image);
    // A library paint can sit on a clip as well as on the layer itself.
    EXPECT_EQ(library->mappings[0]->clips[0]->paint->as<LibraryPaint>()->id, "fx-pack/fire-2");
}

TEST(SceneJson, ExactTextOfNumbersTimesAndLeftOutKeys) {
    // Unequal coordinates make a swap of x and y visible in the text.
    const std::vector<QPointF> corners{QPointF(0.25, 0.5), QPointF(1, 0.5), QPointF(1, 1), QPointF(0.25, 1)};
    const ScenePtr scene =
        sceneWith({colourLayer("a", Shape::quad(corners))})
            ->copyWith({.markers = std::vector{Marker::make({.id = "m", .name = "M", .time = 1999900us}),
                                               Marker::make({.id = "n", .name = "N", .time = -1500us})}});
    // Times are cut to whole milliseconds toward zero: 1999.9 ms gives 1999 and -1.5 ms gives -1.
    // Coordinates and opacity keep a decimal point even when whole. The colour 0xFF00FF00 is
    // written as the unsigned number 4278255360, where a signed 32-bit value would come out
    // negative. Fields without content, such as clips, keyframes and mask, have no key, and
    // neither does the layer's place on out-1.
    EXPECT_EQ(write(scene),
              R"({"version":4,"resolution":[1920.0,1080.0],"outputs":[{"id":"out-1","name":"Saída 1","resolution":[1920.0,1080.0]}],)"
              R"("transitionMs":300,"mappings":[{"id":"a","shape":{"kind":"quad","vertices":[[0.25,0.5],[1.0,0.5],[1.0,1.0],)"
              R"([0.25,1.0]]},"paint":{"type":"color","argb":4278255360},"opacity":1.0,"visible":true}],"groups":[],)"
              R"("audioTracks":[],"markers":[{"id":"m","name":"M","timeMs":1999},{"id":"n","name":"N","timeMs":-1}]})");

    // The project file's form: two spaces of indent, an empty list stays on its line.
    EXPECT_EQ(encodeJson(toJson(*Marker::make({.id = "m", .name = "M", .time = 5ms})), JsonStyle::indented),
              "{\n  \"id\": \"m\",\n  \"name\": \"M\",\n  \"timeMs\": 5\n}");
    EXPECT_EQ(encodeJson(toJson(*AudioTrack::make({.id = "t", .name = "T"})), JsonStyle::indented),
              "{\n  \"id\": \"t\",\n  \"name\": \"T\",\n  \"muted\": false,\n  \"volume\": 1.0,\n  \"clips\": []\n}");

    // Mesh offsets go to five decimals, and a mesh whose offsets all round to zero is flat.
    MeshWarp bent{.cols = 1, .rows = 1, .offsets = {{0, 0}, {0.123456, -0.0000049}, {0, 0}, {0, 0}}};
    // 0.123456 rounds to 0.12346. -0.0000049 rounds to zero and is written as 0.0, without the
    // minus sign.
    EXPECT_EQ(encodeJson(toJson(*MeshWarp::make(bent))),
              R"({"cols":1,"rows":1,"offsets":[[0.0,0.0],[0.12346,0.0],[0.0,0.0],[0.0,0.0]]})");
    // Both values are below half of 0.00001, so the offsets key is left out and only the grid size
    // stays.
    bent.offsets[1] = QPointF(0.000004, -0.000004);
    EXPECT_EQ(encodeJson(toJson(*MeshWarp::make(bent))), R"({"cols":1,"rows":1})");

    // A vertex with one handle is an object with that handle only.
    EXPECT_EQ(encodeJson(toJson(Vertex{.p = QPointF(0.5, 0), .outHandle = QPointF(0.1, 0)})),
              R"({"x":0.5,"y":0.0,"out":[0.1,0.0]})");
}

TEST(SceneJson, AlignmentTimesAreLocalWithMilliseconds) {
    // The record gives only an id and a time, so the name and the vertices may be absent when
    // reading.
    const auto createdAt = [](const char* text) {
        return alignmentFromJson(decodeJson(QByteArray(R"({"id": "al-1", "createdAt": ")") + text + "\"}"))->createdAt;
    };
    const QDateTime expected(QDate(2024, 5, 1), QTime(20, 15, 30, 250));
    EXPECT_EQ(createdAt("2024-05-01T20:15:30.250"), expected);
    // Digits past the millisecond are dropped.
    EXPECT_EQ(createdAt("2024-05-01T20:15:30.250123"), expected);
    // An unreadable time gives the epoch instead of an error, so a bad date does not cost the user
    // the whole document.
    EXPECT_EQ(createdAt("1 May 2024"), QDateTime::fromMSecsSinceEpoch(0));
    // The tests run in UTC, where a local time and the epoch read alike.
    const auto written = [](QDateTime time) {
        return encodeJson(toJson(*AlignmentSnapshot::make({.id = "al-1", .name = "A", .createdAt = time})));
    };
    EXPECT_EQ(written(expected), R"({"id":"al-1","name":"A","createdAt":"2024-05-01T20:15:30.250","vertices":{}})");
    // An invalid QDateTime is written as the epoch, so the text always holds a time that can be
    // read again.
    EXPECT_EQ(written(QDateTime()), R"({"id":"al-1","name":"A","createdAt":"1970-01-01T00:00:00.000","vertices":{}})");
}

// The writer picks the lowest version that covers the content: 6 for a library paint, 5 for a
// modulation, auto GO or a live input, otherwise 4. An audio track without an input stays at 4.
// The last case has both auto GO and a library paint, and the higher version wins; its library
// paint is on a clip, so looking at the layers' own paints is not enough.
TEST(SceneJson, FormatVersionFollowsTheContent) {
    const QuadMappingPtr layer = colourLayer("a");
    const Modulation modulation{.id = "a.mod1", .prop = AnimProp::opacity()};
    const ClipPtr libraryClip = Clip::make({.id = "c", .length = 1s, .paint = LibraryPaint::make("pack/item")});
    const struct {
        const char* what;
        ScenePtr scene;
        int version;
    } cases[] = {
        {"plain", sceneWith({layer}), 4},
        {"auto GO", sceneWith({layer})->copyWith({.autoGoBeats = 4}), 5},
        {"one modulation", sceneWith({layer->copyWith({.modulations = std::vector{modulation}})}), 5},
        {"live input", sceneWith({})->copyWith({.audioTracks = std::vector{AudioTrack::make(
                                                     {.id = "t", .name = "T", .input = AudioTrackInput{}})}}),
         5},
        {"file track only", sceneWith({})->copyWith({.audioTracks = std::vector{AudioTrack::make({.id = "t", .name = "T"})}}),
         4},
        {"library clip", sceneWith({layer->copyWith({.clips = std::vector{libraryClip}})})->copyWith({.autoGoBeats = 2}), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Looks at the version in the written text, not at formatVersion(), as the text is what
        // another reader will see.
        EXPECT_EQ(decodeJson(write(c.scene))["version"], c.version);
    }
}

TEST(SceneJson, VersionsUpToSixReadAndNewerOnesAreRefused) {
    // No version at all, zero and negative numbers count as old documents, not as errors.
    for (const char* version : {"", R"("version": 0,)", R"("version": 1,)", R"("version": 4,)", R"("version": 6,)",
                                R"("version": -2,)"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(read(QByteArray("{") + version + R"("mappings": []})")->outputs.size(), 1u);
    }
    const struct {
        const char* version;
        // 18446744073709551615 is 2^64 - 1. Squeezed into a signed 64-bit number it would become
        // -1 and pass as an old version, so the message must show it in full.
        const char* message;
    } refused[] = {{"7", "Projeto de versão 7 não suportado"},
                   {"18446744073709551615", "Projeto de versão 18446744073709551615 não suportado"}};
    for (const auto& c : refused) {
        try {
            read(QByteArray(R"({"version": )") + c.version + R"(, "mappings": []})");
            ADD_FAILURE() << c.version << " was read";
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Older documents have a single resolution at the root. It becomes the resolution of the one
// output that is made up when the list is absent or empty; without it the size is 1920 by 1080.
// Fractions such as 600.5 are kept.
TEST(SceneJson, MissingOrEmptyOutputsGiveOneOutputOfTheRootResolution) {
    const struct {
        const char* document;
        QSizeF resolution;
    } cases[] = {
        {R"({"resolution": [1280, 720], "mappings": []})", QSizeF(1280, 720)},
        {R"({"mappings": []})", QSizeF(1920, 1080)},
        {R"({"outputs": [], "resolution": [800, 600.5], "mappings": []})", QSizeF(800, 600.5)},
        // The root's resolution counts only without outputs.
        {R"({"outputs": [{"id": "out-3"}], "resolution": [800, 600], "mappings": []})", QSizeF(1920, 1080)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const ScenePtr scene = read(c.document);
        ASSERT_EQ(scene->outputs.size(), 1u);
        EXPECT_EQ(scene->resolution(), c.resolution);
    }
    const ScenePtr legacy = read(R"({"outputs": [], "mappings": []})");
    EXPECT_EQ(legacy->outputs[0]->id, "out-1");
    // The made-up output has its Portuguese name although the document is read with the English
    // texts.
    EXPECT_EQ(legacy->outputs[0]->name, QStringLiteral("Saída 1"));
}

TEST(SceneJson, RefusedDocumentsRaiseTheirKindOfError) {
    // Three kinds of refusal: format for a well-typed value the model does not know, such as a
    // paint type or a library id; type for a value that is absent, of the wrong JSON type or out
    // of range; argument for an unknown enumeration name.
    enum class Kind { format, type, argument };
    // For format errors the message is the whole text, for the other kinds a part that must occur
    // in it, mostly the key at fault. A paint type that is a list or an object is named only as
    // "lista" or "objeto", so a large value cannot swell the message. Among the times,
    // 9223372036854775807 is the largest signed 64-bit number and 1000000000001 is one past 10^12
    // ms.
    const struct {
        QByteArray document;
        Kind kind;
        const char* message;
    } cases[] = {
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "gradient"}})"), Kind::format,
         "PaintSource desconhecido: gradient"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"path": "x.png"}})"), Kind::format, "PaintSource desconhecido: null"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": 3}})"), Kind::format, "PaintSource desconhecido: 3"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": [[["deep"]]]}})"), Kind::format,
         "PaintSource desconhecido: lista"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": {"a": "long"}}})"), Kind::format,
         "PaintSource desconhecido: objeto"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "library_video", "id": "Pack/Item"}})"), Kind::format,
         "Id de coleção inválido: Pack/Item"},
        {withLayer(R"({"id": "a", "shape": {"kind": "hexagon", "vertices": []}, "paint": {"type": "none"}})"),
         Kind::argument, "hexagon"},
        {R"({"outputs": []})", Kind::type, "mappings"},
        {R"([])", Kind::type, "objeto"},
        {R"({"mappings": [7]})", Kind::type, "camada"},
        {R"({"version": 4.0, "mappings": []})", Kind::type, "version"},
        {R"({"resolution": "1280x720", "mappings": []})", Kind::type, "resolution"},
        {R"({"resolution": [1280], "mappings": []})", Kind::type, "resolution"},
        {withLayer(R"({"id": "a", "paint": {"type": "none"}})"), Kind::type, "corners"},
        {withLayer(R"({"id": "a", "corners": [[0, 0]]})"), Kind::type, "paint"},
        {withLayer(R"({"id": "a", "corners": [[0, "0"]], "paint": {"type": "none"}})"), Kind::type, "corners"},
        {withLayer(R"({"id": "a", "shape": {"vertices": ["0,0"]}, "paint": {"type": "none"}})"), Kind::type, "vértice"},
        {withLayer(R"({"id": "a", "shape": {"vertices": [{"x": 0}]}, "paint": {"type": "none"}})"), Kind::type, "y"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "none"}, "opacity": "1"})"), Kind::type, "opacity"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "none"}, "visible": 1})"), Kind::type, "visible"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "none"},
                       "keyframes": [{"prop": "opacity", "timeMs": 1.5, "value": 1}]})"),
         Kind::type, "timeMs"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "none"},
                       "clips": [{"id": "c", "startMs": 9223372036854775807, "lengthMs": 1, "paint": {"type": "none"}}]})"),
         Kind::type, "startMs"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "none"},
                       "keyframes": [{"prop": "opacity", "timeMs": 1000000000001, "value": 1}]})"),
         Kind::type, "intervalo"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "color", "argb": 1.5}})"), Kind::type, "argb"},
        {withLayer(R"({"id": "a", "corners": [], "paint": {"type": "text", "align": 1}})"), Kind::type, "align"},
        {R"({"mappings": [], "outputs": [{"id": "out-1", "reference": {"path": "p.jpg", "quad": [[0, 0], [1, 0], [1, 1]]}}]})",
         Kind::type, "quad"},
        {R"({"mappings": [], "outputs": [{"id": "out-1", "reference": {"path": "p.jpg", "opacity": "half"}}]})", Kind::type,
         "opacity"},
        {R"({"mappings": [], "markers": [{"id": "m", "name": "M"}]})", Kind::type, "timeMs"},
        {R"({"mappings": [], "audio": 4})", Kind::type, "audio"},
    };
    // The handlers are tried in order, with the standard type last, so that it cannot take an
    // error meant for one of the others if they are related. Any other exception leaves the test
    // and fails it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        try {
            read(c.document);
            ADD_FAILURE() << "the document was read";
        } catch (const FormatError& error) {
            EXPECT_EQ(c.kind, Kind::format) << error.what();
            EXPECT_STREQ(error.what(), c.message);
        } catch (const JsonTypeError& error) {
            EXPECT_EQ(c.kind, Kind::type) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(c.kind, Kind::argument) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// `depth` lists (or objects under "a") around `inner`, closed or left open.
QByteArray nested(int depth, const QByteArray& open, const QByteArray& close, const QByteArray& inner = "0",
                  bool closed = true) {
    // Left open, the text is also incomplete; the decoder should still report the depth, which it
    // meets before the end.
    return open.repeated(depth) + inner + (closed ? close.repeated(depth) : QByteArray());
}

TEST(SceneJson, DeepNestingIsRefusedWhileDecoding) {
    // Already opens four levels: the root object, the mappings list, the layer and the paint.
    const QByteArray paint = R"({"mappings": [{"id": "a", "corners": [], "paint": {"type": )";
    // At 100,000 levels, a decoder that calls itself for each level could run out of stack, so the
    // limit has to act during decoding, not after it. The last two texts are one level too deep:
    // maxJsonDepth + 1 lists alone, and 4 + (maxJsonDepth - 3) within a document.
    const QByteArray refused[] = {
        nested(100'000, "[", "]"),
        nested(100'000, "[", "]", "0", false),
        nested(100'000, R"({"a": )", "}"),
        paint + nested(100'000, "[", "]") + "}}]}",
        nested(maxJsonDepth + 1, "[", "]"),
        // The whole document counts: the root object, the list, the layer, the paint.
        paint + nested(maxJsonDepth - 3, "[", "]") + "}}]}",
    };
    for (const QByteArray& text : refused) {
        // Only the start of the text is traced, as some of these run to hundreds of thousands of
        // bytes.
        SCOPED_TRACE(text.left(80).toStdString());
        try {
            decodeJson(text);
            ADD_FAILURE() << "decoded";
        } catch (const JsonTypeError& error) {
            EXPECT_NE(std::string(error.what()).find("aninhado"), std::string::npos) << error.what();
        }
        // The readers of scenes and output states see the same refusal.
        EXPECT_EQ(fuzz::sceneJson(text), "");
    }
    // Exactly at the limit the text decodes; the outermost list has one element.
    EXPECT_EQ(decodeJson(nested(maxJsonDepth, "[", "]")).size(), 1u);
    // 4 + (maxJsonDepth - 4) is exactly the limit, so decoding succeeds and the refusal comes from
    // the reader, because the paint's type is a list.
    EXPECT_THROW(read(paint + nested(maxJsonDepth - 4, "[", "]") + "}}]}"), FormatError);
}

// JSON has no spelling for NaN or infinity, so writing stops with an error instead of producing a
// document that cannot be read back.
TEST(SceneJson, TheWriterRefusesNonFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QuadMappingPtr layer = colourLayer("a");
    // Copies refuse such a number: the record is built as it could come from elsewhere.
    const auto withOpacity = [](const QuadMappingPtr& from, double opacity) {
        // Changes a plain copy of the record and hands it to make, which lets the number through.
        QuadMapping planted = *from;
        planted.opacity = opacity;
        return QuadMapping::make(std::move(planted));
    };
    // The text names the place as a path of keys and indices, then the value.
    // /mappings/0/shape/vertices/2/1 is the first layer's third vertex and its second coordinate,
    // y; the last case has a good layer ahead of the bad one, so the index must be 1.
    const struct {
        ScenePtr scene;
        const char* where;
    } cases[] = {
        {sceneWith({withOpacity(layer, nan)}), "/mappings/0/opacity: nan"},
        {sceneWith({layer->copyWith({.shape = Shape::quad({{0, 0}, {1, 0}, {1, inf}, {0, 1}})})}), "/mappings/0/shape/vertices/2/1: inf"},
        {sceneWith({layer, withOpacity(colourLayer("b"), -inf)}), "/mappings/1/opacity: -inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        try {
            // Uses the indented form, which is also the project file's form.
            write(c.scene, JsonStyle::indented);
            ADD_FAILURE() << "written";
        } catch (const NonFiniteNumberError& error) {
            EXPECT_NE(std::string(error.what()).find(c.where), std::string::npos) << error.what();
        }
        // Keys that are only compared may hold null.
        EXPECT_TRUE(encodeJson(toJson(*c.scene), JsonStyle::compact, NonFinite::asNull).contains("null"));
    }
}

TEST(SceneJson, ValuesAreNotCrossChecked) {
    // The reader checks types, not sense: an opacity above 1, an output that does not exist and an
    // unknown group are all kept as written.
    const ScenePtr scene = read(withLayer(R"({"id": "a", "corners": [[0, 0], [1, 0], [1, 1], [0, 1]],
        "paint": {"type": "none"}, "opacity": 3, "output": "out-9", "groupId": "nowhere"})"));
    EXPECT_DOUBLE_EQ(scene->mappings[0]->opacity, 3);
    EXPECT_EQ(scene->mappings[0]->outputId, "out-9");
    // The layer points to out-9, so out-1 does not show it, but it stays in the scene.
    EXPECT_EQ(scene->forOutput("out-1")->mappings.size(), 0u);
    // Null counts as absent.
    EXPECT_EQ(read(withLayer(plainLayer))->mappings[0]->shape->vertices.size(), 4u);
    EXPECT_TRUE(read(R"({"mappings": [], "groups": null, "transitionMs": null, "audio": null})")->groups.empty());
}

// Inputs the fuzzer (tests/app/model/fuzz) found or was seeded with: each reads or is refused with
// a reader's error, writes back the same text and drives the scene without a non-finite number.
TEST(SceneJson, SavedFuzzInputsReadOrAreRefusedCleanly) {
    const QDir dir(QStringLiteral(BRIVON_MODEL_FIXTURES "/fuzz"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this, an empty or misplaced directory would pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        // The fuzz body returns a description of what went wrong, so comparing with an empty
        // string puts it in the failure message.
        EXPECT_EQ(fuzz::sceneJson(fixture("fuzz/" + name)), "");
    }

    // Times stay far from the clock's limits, and a clip's speed cannot push its media position
    // past them: the most extreme clip a document may hold still plays forward.
    const ClipPtr fast = clipFromJson(decodeJson(
        R"({"id": "c", "startMs": 0, "lengthMs": 1000, "paint": {"type": "none"}, "speed": 1e300, "trimStartMs": 5})"));
    // One millisecond at a speed of 1e300 is far beyond any integer clock, so the product has to
    // be limited before it is converted; the position must still lie past the 5 ms trim.
    EXPECT_GT(fast->mediaPositionAt(1ms), fast->trimStart);
    // Reading must refuse such times up front, before arithmetic on them can overflow.
    EXPECT_THROW(read(fixture("fuzz/times-beyond-the-document-range.json")), JsonTypeError);
    const QuadMappingPtr layer = read(fixture("fuzz/keyframes-of-opposite-extremes.json"))->mappings[0];
    // On the first keyframe the value comes back exactly.
    EXPECT_EQ(layer->resolveAt(0ms)->content.offset.x(), 1e308);
    // Blending as a + (b - a) * t would fail between opposite extremes: -1e308 - 1e308 is already
    // minus infinity, even though every value between the two ends is finite.
    EXPECT_TRUE(std::isfinite(layer->resolveAt(500ms)->content.offset.x()));
}
