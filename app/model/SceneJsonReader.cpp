#include "SceneJsonReader.h"

#include "FormatError.h"
#include "IsoDateTime.h"
#include "JsonFields.h"
#include "LibraryPaint.h"
#include "TextPaint.h"
#include "l10n/AppLocalizations.h"
#include "l10n/FixedTexts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace brivon {

namespace {

constexpr qint64 newestVersion = 6;

template <class Read>
auto readList(const Json& list, Read read) {
    std::vector<decltype(read(list))> records;
    records.reserve(list.size());
    for (const Json& entry : list) records.push_back(read(entry));
    return records;
}

template <class Read>
auto readOptionalList(const JsonFields& fields, const char* key, Read read) {
    const Json* list = fields.optionalList(key);
    return list ? readList(*list, read) : decltype(readList(Json::array(), read)){};
}

// Entries the reader answers none for are dropped.
template <class T, class Read>
std::vector<T> readKept(const JsonFields& fields, const char* key, Read read) {
    std::vector<T> records;
    if (const Json* list = fields.optionalList(key))
        for (const Json& entry : *list)
            if (std::optional<T> record = read(entry)) records.push_back(std::move(*record));
    return records;
}

std::vector<QPointF> readPoints(const Json& list, const char* what) {
    std::vector<QPointF> points;
    points.reserve(jsonList(list, what).size());
    for (const Json& entry : list) points.push_back(jsonPoint(entry, what));
    return points;
}

std::vector<Vertex> readVertices(const JsonFields& fields) {
    return readList(fields.list("vertices"), vertexFromJson);
}

// A name read only as a text; any other value counts as no name.
std::optional<QString> nameIfText(const JsonFields& fields, const char* key) {
    const Json* value = fields.find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString versionText(const Json& version) {
    return QString::fromStdString(version.dump());
}

void checkVersion(const JsonFields& root) {
    const Json* version = root.find("version");
    if (!version) return;
    // Wider than the signed range is still a number to report, not a type error.
    const bool tooNew = version->is_number_unsigned()
                            ? version->get<std::uint64_t>() > static_cast<std::uint64_t>(newestVersion)
                            : jsonInteger(*version, "cena.version") > newestVersion;
    if (tooNew) throw FormatError(QStringLiteral("Projeto de versão %1 não suportado").arg(versionText(*version)));
}

QDateTime readCreatedAt(const JsonFields& fields) {
    const std::optional<QString> text = fields.optionalString("createdAt");
    const std::optional<QDateTime> createdAt = text ? parseIsoDateTime(*text) : std::nullopt;
    return createdAt.value_or(QDateTime::fromMSecsSinceEpoch(0));
}

}  // namespace

Scene::Ptr sceneFromJson(const Json& json, const AppLocalizations& l10n) {
    const JsonFields root(json, "cena");
    checkVersion(root);
    const Json* resolution = root.optionalList("resolution");
    std::vector<QuadMappingPtr> mappings = readList(root.list("mappings"), layerFromJson);
    std::vector<LayerGroupPtr> groups = readOptionalList(root, "groups", groupFromJson);
    std::vector<AudioTrackPtr> audioTracks = readOptionalList(root, "audioTracks", audioTrackFromJson);
    std::vector<MarkerPtr> markers = readOptionalList(root, "markers", markerFromJson);
    std::vector<OutputDefPtr> outputs =
        readOptionalList(root, "outputs", [&](const Json& entry) { return outputFromJson(entry, l10n); });
    // A present but empty list reads as an absent one: a scene always has an output.
    if (outputs.empty()) {
        const QPointF size = resolution ? jsonPoint(*resolution, "cena.resolution") : QPointF(1920, 1080);
        outputs.push_back(OutputDef::make(
            {.id = QStringLiteral("out-1"), .name = fixedTexts::firstOutputName, .resolution = QSizeF(size.x(), size.y())}));
    }
    const Duration transition = root.millisecondsOr("transitionMs", std::chrono::milliseconds(300));
    std::vector<AlignmentSnapshotPtr> alignments = readOptionalList(root, "alignments", alignmentFromJson);
    int autoGoBeats = 0;
    if (const Json* audio = root.optionalObject("audio")) autoGoBeats = JsonFields(*audio, "cena.audio").truncatedOr("autoGoBeats", 0);
    return Scene::make({.outputs = std::move(outputs),
                        .transition = transition,
                        .mappings = std::move(mappings),
                        .groups = std::move(groups),
                        .audioTracks = std::move(audioTracks),
                        .markers = std::move(markers),
                        .alignments = std::move(alignments),
                        .autoGoBeats = autoGoBeats});
}

OutputDef::Ptr outputFromJson(const Json& json, const AppLocalizations& l10n) {
    const JsonFields fields(json, "saída");
    const QPointF size = fields.has("resolution") ? fields.point("resolution") : QPointF(1920, 1080);
    std::optional<ReferencePhoto> reference;
    if (const Json* photo = fields.optionalObject("reference")) reference = referencePhotoFromJson(*photo);
    return OutputDef::make({.id = fields.string("id"),
                            .name = fields.optionalString("name").value_or(l10n.defaultOutputName(1)),
                            .resolution = QSizeF(size.x(), size.y()),
                            .reference = std::move(reference)});
}

ReferencePhoto referencePhotoFromJson(const Json& json) {
    const JsonFields fields(json, "foto de referência");
    ReferencePhoto photo{.path = fields.string("path"), .opacity = fields.numberOr("opacity", 0.5)};
    if (const Json* quad = fields.optionalList("quad")) {
        const std::vector<QPointF> points = readPoints(*quad, "foto de referência.quad");
        if (points.size() != photo.quad.size())
            throw JsonTypeError(QStringLiteral("[model] foto de referência.quad: esperados 4 pontos, vieram %1").arg(points.size()));
        std::copy(points.begin(), points.end(), photo.quad.begin());
    }
    return photo;
}

LayerGroup::Ptr groupFromJson(const Json& json) {
    const JsonFields fields(json, "grupo");
    return LayerGroup::make({.id = fields.string("id"),
                             .name = fields.string("name"),
                             .visible = fields.booleanOr("visible", true),
                             .opacity = fields.numberOr("opacity", 1.0),
                             .collapsed = fields.booleanOr("collapsed", false)});
}

AlignmentSnapshot::Ptr alignmentFromJson(const Json& json) {
    const JsonFields fields(json, "alinhamento");
    AlignmentSnapshot snapshot{.id = fields.string("id"),
                               .name = fields.optionalString("name").value_or(fixedTexts::unnamedAlignment),
                               .createdAt = readCreatedAt(fields)};
    if (const Json* vertices = fields.optionalObject("vertices"))
        for (const auto& [layerId, points] : vertices->items())
            snapshot.vertices.emplace_back(QString::fromStdString(layerId), readPoints(points, "alinhamento.vertices"));
    return AlignmentSnapshot::make(std::move(snapshot));
}

QuadMapping::Ptr layerFromJson(const Json& json) {
    const JsonFields fields(json, "camada");
    QuadMapping layer{.id = fields.string("id"), .name = fields.optionalString("name")};
    if (const Json* shape = fields.find("shape"))
        layer.shape = shapeFromJson(*shape);
    else
        layer.shape = Shape::quad(readPoints(fields.list("corners"), "camada.corners"));
    layer.paint = paintFromJson(fields.required("paint"));
    layer.opacity = fields.numberOr("opacity", 1.0);
    layer.visible = fields.booleanOr("visible", true);
    layer.groupId = fields.optionalString("groupId");
    layer.clips = readOptionalList(fields, "clips", clipFromJson);
    if (const Json* content = fields.optionalObject("content")) layer.content = contentFromJson(*content);
    layer.keyframes = readKept<Keyframe>(fields, "keyframes", keyframeFromJson);
    // Stable, so a document written by this writer keeps its order among equal times.
    std::stable_sort(layer.keyframes.begin(), layer.keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    if (const Json* mask = fields.optionalObject("mask")) layer.mask = maskFromJson(*mask);
    if (const Json* effects = fields.optionalObject("effects")) layer.effects = effectsFromJson(*effects);
    layer.outputId = fields.optionalString("output").value_or(QStringLiteral("out-1"));
    layer.lumaKey = fields.booleanOr("lumaKey", false);
    layer.locked = fields.booleanOr("locked", false);
    if (const Json* mesh = fields.optionalObject("mesh")) layer.mesh = meshFromJson(*mesh);
    layer.modulations = readKept<Modulation>(fields, "modulations", modulationFromJson);
    return QuadMapping::make(std::move(layer));
}

Shape::Ptr shapeFromJson(const Json& json) {
    const JsonFields fields(json, "forma");
    ShapeKind kind = ShapeKind::quad;
    if (const std::optional<QString> name = fields.optionalString("kind")) {
        const std::optional<ShapeKind> named = shapeKindByName(*name);
        if (!named) throw std::invalid_argument("[model] tipo de forma desconhecido: " + name->toStdString());
        kind = *named;
    }
    return Shape::make({.kind = kind, .vertices = readVertices(fields)});
}

Vertex vertexFromJson(const Json& json) {
    if (json.is_array()) return Vertex{.p = jsonPoint(json, "vértice")};
    const JsonFields fields(json, "vértice");
    Vertex vertex{.p = QPointF(fields.number("x"), fields.number("y"))};
    if (fields.has("in")) vertex.inHandle = fields.point("in");
    if (fields.has("out")) vertex.outHandle = fields.point("out");
    return vertex;
}

PaintSourcePtr paintFromJson(const Json& json) {
    const JsonFields fields(json, "pintura");
    const Json* typeValue = fields.find("type");
    // A list or an object is named by its kind: its text may be as long and deep as the document.
    const QString type = !typeValue                  ? QStringLiteral("null")
                         : typeValue->is_string()     ? QString::fromStdString(typeValue->get_ref<const std::string&>())
                         : typeValue->is_structured() ? jsonKindName(*typeValue)
                                                      : QString::fromStdString(typeValue->dump());
    const bool named = typeValue && typeValue->is_string();
    if (named && type == QLatin1String("none")) return NonePaint::instance();
    if (named && type == QLatin1String("color")) return ColorPaint::make(fields.colour("argb"));
    if (named && type == QLatin1String("image")) return ImagePaint::make(fields.string("path"));
    if (named && type == QLatin1String("video")) return VideoPaint::make(fields.string("path"));
    if (named && type == QLatin1String("asset_video")) return AssetVideoPaint::make(fields.string("asset"));
    if (named && type == QLatin1String("library_video")) return LibraryPaint::make(fields.string("id"), LibraryKind::video);
    if (named && type == QLatin1String("library_image")) return LibraryPaint::make(fields.string("id"), LibraryKind::image);
    if (named && type == QLatin1String("text")) {
        const std::optional<QString> align = fields.optionalString("align");
        return TextPaint::make({.text = fields.optionalString("text").value_or(QString()),
                                .size = fields.numberOr("size", 0.12),
                                .argb = fields.colourOr("argb", 0xFFFFFFFF),
                                .align = align ? textAlignmentByName(*align).value_or(TextAlignment::center)
                                               : TextAlignment::center,
                                .bold = fields.booleanOr("bold", false),
                                .italic = fields.booleanOr("italic", false),
                                .fontFamily = fields.optionalString("font"),
                                .arc = fields.numberOr("arc", 0)});
    }
    throw FormatError(QStringLiteral("PaintSource desconhecido: ") + type);
}

Clip::Ptr clipFromJson(const Json& json) {
    const JsonFields fields(json, "clipe");
    return Clip::make({.id = fields.string("id"),
                       .name = fields.optionalString("name"),
                       .start = fields.milliseconds("startMs"),
                       .length = fields.milliseconds("lengthMs"),
                       .paint = paintFromJson(fields.required("paint")),
                       .opacity = fields.numberOr("opacity", 1.0),
                       .fadeIn = fields.millisecondsOr("fadeInMs", Duration(0)),
                       .fadeOut = fields.millisecondsOr("fadeOutMs", Duration(0)),
                       .trimStart = fields.millisecondsOr("trimStartMs", Duration(0)),
                       .speed = fields.numberOr("speed", 1.0),
                       .loop = fields.booleanOr("loop", false),
                       .mediaDuration = fields.optionalMilliseconds("mediaDurationMs"),
                       .volume = fields.numberOr("volume", 1.0)});
}

ContentTransform contentFromJson(const Json& json) {
    const JsonFields fields(json, "conteúdo");
    return {.offset = QPointF(fields.numberOr("x", 0), fields.numberOr("y", 0)),
            .scale = fields.numberOr("scale", 1),
            .rotation = fields.numberOr("rotation", 0)};
}

std::optional<Keyframe> keyframeFromJson(const Json& json) {
    const JsonFields fields(json, "keyframe");
    const std::optional<QString> name = nameIfText(fields, "prop");
    std::optional<AnimProp> prop = name ? AnimProp::byName(*name) : std::nullopt;
    if (!prop) return std::nullopt;
    const std::optional<QString> easing = fields.optionalString("easing");
    return Keyframe{.prop = std::move(*prop),
                    .time = fields.milliseconds("timeMs"),
                    .value = fields.number("value"),
                    .easing = easing ? interpolationByName(*easing).value_or(Interpolation::linear) : Interpolation::linear};
}

LayerMask::Ptr maskFromJson(const Json& json) {
    const JsonFields fields(json, "máscara");
    return LayerMask::make({.vertices = readVertices(fields),
                            .feather = fields.numberOr("feather", 0),
                            .inverted = fields.booleanOr("inverted", false)});
}

LayerEffects effectsFromJson(const Json& json) {
    const JsonFields fields(json, "efeitos");
    LayerEffects effects;
    if (const Json* stroke = fields.optionalObject("stroke")) effects.stroke = strokeFromJson(*stroke);
    if (const Json* shadow = fields.optionalObject("shadow")) effects.shadow = shadowFromJson(*shadow);
    if (const Json* glow = fields.optionalObject("glow")) effects.glow = glowFromJson(*glow);
    if (const Json* bevel = fields.optionalObject("bevel")) effects.bevel = bevelFromJson(*bevel);
    return effects;
}

StrokeEffect strokeFromJson(const Json& json) {
    const JsonFields fields(json, "contorno");
    return {.width = fields.numberOr("width", 6), .argb = fields.colourOr("argb", 0xFFFFFFFF)};
}

ShadowEffect shadowFromJson(const Json& json) {
    const JsonFields fields(json, "sombra");
    return {.offset = QPointF(fields.numberOr("dx", 8), fields.numberOr("dy", 8)),
            .blur = fields.numberOr("blur", 12),
            .argb = fields.colourOr("argb", 0xCC000000)};
}

GlowEffect glowFromJson(const Json& json) {
    const JsonFields fields(json, "brilho");
    return {.radius = fields.numberOr("radius", 24), .argb = fields.colourOr("argb", 0xFF42C8F5)};
}

BevelEffect bevelFromJson(const Json& json) {
    const JsonFields fields(json, "chanfro");
    return {.depth = fields.numberOr("depth", 8),
            .highlight = fields.colourOr("highlight", 0xB3FFFFFF),
            .shadow = fields.colourOr("shadow", 0xB3000000)};
}

MeshWarp::Ptr meshFromJson(const Json& json) {
    const JsonFields fields(json, "malha");
    const auto cells = [&](const char* key) {
        return std::clamp(fields.truncatedOr(key, MeshWarp::defaultCells), MeshWarp::minCells, MeshWarp::maxCells);
    };
    MeshWarp mesh{.cols = cells("cols"), .rows = cells("rows")};
    if (const Json* offsets = fields.optionalList("offsets"); offsets && offsets->size() == mesh.pointCount())
        mesh.offsets = readPoints(*offsets, "malha.offsets");
    return MeshWarp::make(std::move(mesh));
}

std::optional<Modulation> modulationFromJson(const Json& json) {
    const JsonFields fields(json, "modulação");
    const std::optional<QString> sourceName = nameIfText(fields, "source");
    const std::optional<AudioSource> source = sourceName ? audioSourceByName(*sourceName) : std::nullopt;
    const std::optional<QString> propName = nameIfText(fields, "prop");
    std::optional<AnimProp> prop = propName ? AnimProp::byName(*propName) : std::nullopt;
    if (!source || !prop) return std::nullopt;
    const std::optional<QString> modeName = nameIfText(fields, "mode");
    return Modulation{.id = fields.string("id"),
                      .source = *source,
                      .prop = std::move(*prop),
                      .mode = modeName ? modulationModeByName(*modeName).value_or(ModulationMode::set) : ModulationMode::set,
                      .min = fields.numberOr("min", 0),
                      .max = fields.numberOr("max", 1),
                      .attackMs = fields.truncatedOr("attackMs", 10),
                      .releaseMs = fields.truncatedOr("releaseMs", 250),
                      .enabled = fields.booleanOr("enabled", true),
                      .track = fields.optionalString("track")};
}

AudioTrack::Ptr audioTrackFromJson(const Json& json) {
    const JsonFields fields(json, "faixa de áudio");
    std::optional<AudioTrackInput> input;
    if (const Json* value = fields.find("input"); value && value->is_object()) input = audioTrackInputFromJson(*value);
    return AudioTrack::make({.id = fields.string("id"),
                             .name = fields.string("name"),
                             .clips = readOptionalList(fields, "clips", audioClipFromJson),
                             .muted = fields.booleanOr("muted", false),
                             .volume = fields.numberOr("volume", 1.0),
                             .input = std::move(input)});
}

AudioTrackInput audioTrackInputFromJson(const Json& json) {
    const JsonFields fields(json, "entrada de áudio");
    AudioTrackInput input{.device = fields.optionalString("device"),
                          .deviceName = fields.optionalString("deviceName").value_or(QString())};
    if (const Json* channels = fields.optionalList("channels"))
        for (const Json& channel : *channels)
            input.channels.push_back(static_cast<int>(std::clamp<qint64>(
                jsonTruncated(channel, "entrada de áudio.channels"), std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max())));
    return input;
}

AudioClip::Ptr audioClipFromJson(const Json& json) {
    const JsonFields fields(json, "clipe de áudio");
    return AudioClip::make({.id = fields.string("id"),
                            .name = fields.optionalString("name"),
                            .start = fields.milliseconds("startMs"),
                            .length = fields.milliseconds("lengthMs"),
                            .path = fields.string("path"),
                            .trimStart = fields.millisecondsOr("trimStartMs", Duration(0)),
                            .volume = fields.numberOr("volume", 1.0),
                            .fadeIn = fields.millisecondsOr("fadeInMs", Duration(0)),
                            .fadeOut = fields.millisecondsOr("fadeOutMs", Duration(0))});
}

Marker::Ptr markerFromJson(const Json& json) {
    const JsonFields fields(json, "marcador");
    return Marker::make({.id = fields.string("id"), .name = fields.string("name"), .time = fields.milliseconds("timeMs")});
}

}  // namespace brivon
