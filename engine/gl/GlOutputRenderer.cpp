// The GPU output renderer's state and frame loop: states taken under the lock, one engine per
// output size, the media root, the audio clock and the three modes.
#include "GlOutputRenderer.h"

#include "GlMediaFiles.h"
#include "GlVideoSource.h"
#include "render/video/FfmpegVideoPlayer.h"

#include "brivon_engine.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <utility>

namespace brivon {

namespace {

constexpr int stateLogLines = 5;
// Caps the step after a stretch without frames: 250 ms since the last step reach the engine as
// 100.
constexpr double longestAudioStepMs = 100;

QString lastEngineError() {
    return QString::fromUtf8(brv_last_error());
}

// Milliseconds since the system clock's epoch, with the microseconds kept as a fraction. stepAudio
// subtracts the state's clock origin from it, so both must count from the same instant.
double wallClockMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

std::int64_t steadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double monotonicSeconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1e6;
}

// A context of at least OpenGL 3.3 in the core profile.
bool isCore33(const QOpenGLContext& context) {
    // The format of a created context is what the driver gave, which may be less than was asked
    // for. Versions compare by major number first: 4.1 passes, 3.2 does not.
    const QSurfaceFormat format = context.format();
    return !context.isOpenGLES() && format.profile() == QSurfaceFormat::CoreProfile &&
           format.version() >= qMakePair(3, 3);
}

}  // namespace

GlOutputRenderer::GlOutputRenderer(std::function<QString()> mediaRoot)
    : mediaRoot_(std::move(mediaRoot)), clockUs_(steadyMicroseconds), videoPlayers_([](const QString& file) {
          return std::make_shared<FfmpegVideoPlayer>(file, FfmpegVideoPlayer::Sound::none);
      }) {}

GlOutputRenderer::~GlOutputRenderer() {
    // Stops the players and frees the engine but deletes no GL object: releaseGl has to run
    // earlier, while the context is current.
    release();
}

bool GlOutputRenderer::available() {
    // Declared before the context so that it is destroyed after it.
    QOffscreenSurface surface;
    surface.setFormat(GlPrograms::surfaceFormat());
    surface.create();
    QOpenGLContext context;
    context.setFormat(GlPrograms::surfaceFormat());
    if (!surface.isValid() || !context.create() || !isCore33(context) || !context.makeCurrent(&surface)) return false;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
    bool built = false;
    if (gl && gl->initializeOpenGLFunctions()) {
        GlPrograms programs;
        try {
            programs.build(*gl);
            built = true;
        } catch (const GlProgramError& error) {
            qWarning().noquote() << QStringLiteral("[brivon] OpenGL: %1").arg(QString::fromUtf8(error.what()));
        }
        // Also reached after a failed build, and placed before doneCurrent because deleting GL
        // objects needs the current context.
        programs.release(*gl);
    }
    context.doneCurrent();
    return built;
}

std::optional<GlOutputRenderer::Accepted> GlOutputRenderer::setState(const QString& text) {
    if (text == QLatin1String("mediaReset")) {
        mediaReset();
        return std::nullopt;
    }
    std::optional<GlOutputState> state = GlOutputState::parse(text);
    if (!state) return std::nullopt;
    return accept(std::move(*state));
}

// Replaces these values under one lock, so a reader holding it never sees a mix of two states. A
// video missing from positionsUs loses its anchor; one without an entry in speeds runs at 1.
void GlOutputRenderer::setStateValues(const QByteArray& sceneJson, qint64 sceneW, qint64 sceneH, const QString& mode,
                                      bool playing, std::map<std::string, std::int64_t> positionsUs,
                                      std::map<std::string, double> speeds, std::vector<std::string> upcomingImages,
                                      std::set<std::string> playedOnce, std::map<std::string, std::int64_t> cuesUs) {
    const std::int64_t now = clockUs_();
    const std::lock_guard guard(lock_);
    sceneW_ = std::clamp<qint64>(sceneW, 1, static_cast<qint64>(GlOutputState::largestSide));
    sceneH_ = std::clamp<qint64>(sceneH, 1, static_cast<qint64>(GlOutputState::largestSide));
    mode_ = mode;
    playing_ = playing;
    std::map<std::string, VideoAnchor> anchors;
    for (const auto& [key, positionUs] : positionsUs) {
        const auto speed = speeds.find(key);
        const auto before = anchors_.find(key);
        // The key's previous anchor goes into the new one, hence the separate map: anchors_ must
        // stay readable until the loop ends.
        anchors.emplace(key, VideoAnchor::next(before == anchors_.end() ? std::nullopt : std::optional(before->second),
                                                 positionUs, speed == speeds.end() ? 1.0 : speed->second, playing, now));
    }
    anchors_ = std::move(anchors);
    playedOnce_ = std::move(playedOnce);
    cues_ = std::move(cuesUs);
    upcomingImages_ = std::move(upcomingImages);
    // Overwrites a scene that no frame has taken yet: of several states between two frames, only
    // the last one's scene reaches the engine.
    pendingScene_ = sceneJson;
    // Counted up even when the scene is identical, so wantsFrame asks for a frame after each
    // state.
    ++sceneGeneration_;
}

std::optional<GlOutputRenderer::Accepted> GlOutputRenderer::accept(GlOutputState state) {
    // Both counts are taken here because the positions are moved away by the call below.
    const qsizetype bytes = state.sceneText.size();
    const auto videos = static_cast<qsizetype>(state.positions.size());
    setStateValues(state.sceneText, state.width, state.height, state.mode, state.playing, std::move(state.positions),
                   std::move(state.speeds), std::move(state.upcomingImages), std::move(state.playedOnce),
                   std::move(state.cues));
    if (logCount_ < stateLogLines) {
        ++logCount_;
        log(QStringLiteral("[brivon] saída OpenGL: cena %1 bytes, %2x%3, modo=%4 play=%5 vídeos=%6")
                .arg(bytes)
                .arg(state.width)
                .arg(state.height)
                .arg(state.mode)
                .arg(state.playing ? 1 : 0)
                .arg(videos));
    }
    {
        // setStateValues leaves the audio clock alone for its direct callers, so a full message
        // sets it here.
        const std::lock_guard guard(lock_);
        audioTimeMs_ = state.audioTimeMs;
        audioClockOriginMs_ = state.audioClockOriginMs;
    }
    return Accepted{std::move(state.scene), state.width, state.height};
}

void GlOutputRenderer::log(const QString& line) {
    qInfo().noquote() << line;
}

void GlOutputRenderer::mediaReset() {
    for (auto& [key, source] : videos_) source->stop();
    videos_.clear();
    drawnVideos_.clear();
    leftVideos_.clear();
    // An empty value differs from any generation, so wantsFrame answers true and the next frame
    // can open the videos again.
    drawnGeneration_.reset();
    // Outside the frame path no context is current: the textures go with the next frame.
    for (auto& [key, textures] : videoTextures_) {
        orphans_.push_back(textures.shown);
        orphans_.push_back(textures.upcoming);
    }
    videoTextures_.clear();
    declared_.clear();
}

// May run more than once: the destructor calls it again after a host that already did, and then
// finds no videos and a null engine.
void GlOutputRenderer::release() {
    mediaReset();
    if (engine_) {
        brv_engine_destroy(engine_);
        engine_ = nullptr;
    }
}

bool GlOutputRenderer::initGl(QOpenGLContext& context) {
    // A second initGl must not leak the objects of the first; with none made yet this returns at
    // once.
    releaseGl();
    auto* gl = isCore33(context) ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context) : nullptr;
    if (!gl || !gl->initializeOpenGLFunctions()) {
        qWarning().noquote() << "[brivon] OpenGL: contexto sem OpenGL 3.3 core";
        return false;
    }
    try {
        programs_.build(*gl);
    } catch (const GlProgramError& error) {
        qWarning().noquote() << QStringLiteral("[brivon] OpenGL: %1").arg(QString::fromUtf8(error.what()));
        return false;
    }
    // Set only once the programs are built: while it is null, draw, drawFrame and releaseGl return
    // at once.
    gl_ = gl;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture_);
    GLint alignment = 256;
    gl->glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    alignment = std::max(alignment, 16);
    // Rounds the block size up to a multiple of the alignment, since a uniform block bound at an
    // offset into a buffer must start on one. A block of 300 bytes at alignment 256 gives (300 +
    // 255) / 256 = 2, so 512 bytes.
    uniformStride_ = (sizeof(GlUniforms) + static_cast<std::size_t>(alignment) - 1) / static_cast<std::size_t>(alignment) *
                     static_cast<std::size_t>(alignment);

    gl->glGenBuffers(1, &vertexBuffer_);
    gl->glGenBuffers(1, &indexBuffer_);
    gl->glGenBuffers(1, &quadBuffer_);
    gl->glGenBuffers(1, &uniformBuffer_);

    // Vertices of whole floats: `sizes` floats for attribute 0, 1, ….
    const auto attributes = [gl](std::initializer_list<GLint> sizes) {
        // The stride must be known before the first attribute is set, hence two passes. For {2, 2,
        // 1} it is 20 bytes, with offsets 0, 8 and 16.
        GLsizei stride = 0;
        for (const GLint size : sizes) stride += static_cast<GLsizei>(size * sizeof(float));
        GLuint index = 0;
        std::size_t offset = 0;
        for (const GLint size : sizes) {
            gl->glEnableVertexAttribArray(index);
            // Ties the attribute to the array buffer bound at this moment and stores that in the
            // bound vertex array, so both have to be bound before the lambda is called.
            gl->glVertexAttribPointer(index++, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
            offset += static_cast<std::size_t>(size) * sizeof(float);
        }
    };
    gl->glGenVertexArrays(1, &layerArray_);
    gl->glBindVertexArray(layerArray_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // The index buffer binding is part of the vertex array's state, so it is made while
    // layerArray_ is bound and, unlike the array buffer, is not undone at the end.
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    attributes({2, 2, 1});  // x, y; u, v; w
    gl->glGenVertexArrays(1, &quadArray_);
    gl->glBindVertexArray(quadArray_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    attributes({2, 2});  // x, y; u, v
    gl->glBindVertexArray(0);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);

    // A bound sampler overrides the texture's own filter and wrap settings. Clamping keeps linear
    // filtering at one edge from blending in texels of the opposite edge.
    gl->glGenSamplers(1, &sampler_);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glGenSamplers(1, &nearestSampler_);
    gl->glSamplerParameteri(nearestSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glSamplerParameteri(nearestSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// The engine, the players and the scene survive, so after another initGl the next frame can make
// its pictures again without a new state from the host.
void GlOutputRenderer::releaseGl() {
    if (!gl_) return;
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    for (auto& [key, texture] : maskTextures_) deleteTexture(texture);
    maskTextures_.clear();
    maskOrder_.clear();
    for (auto& [key, texture] : images_) deleteTexture(texture);
    images_.clear();
    missingImages_.clear();
    for (auto& [key, load] : imageLoads_) deleteTexture(load.texture);
    imageLoads_.clear();
    // The layers' last pictures are gone with their textures.
    heldPaints_.clear();
    frozenPictures_.clear();
    waitedImages_.clear();
    // The engine's scene may still name frozen pictures that are gone now; the flag makes the next
    // normal frame apply the scene again although no new one came.
    reapplyScene_ = true;
    for (auto& [key, text] : texts_) deleteTexture(text.texture);
    texts_.clear();
    // Scene generations start at 0 and only grow, so -1 equals none of them.
    textGeneration_ = -1;
    for (auto& [key, textures] : videoTextures_) {
        deleteTexture(textures.shown);
        deleteTexture(textures.upcoming);
    }
    videoTextures_.clear();
    for (Texture& texture : orphans_) deleteTexture(texture);
    orphans_.clear();
    deleteTexture(patternTexture_);
    patternLabels_.clear();
    deleteTexture(groupTexture_);
    if (groupFbo_) gl.glDeleteFramebuffers(1, &groupFbo_);
    groupFbo_ = 0;
    for (unsigned* buffer : {&vertexBuffer_, &indexBuffer_, &quadBuffer_, &uniformBuffer_}) {
        if (*buffer) gl.glDeleteBuffers(1, buffer);
        *buffer = 0;
    }
    vertexBytes_ = 0;
    indexQuads_ = 0;
    for (unsigned* array : {&layerArray_, &quadArray_}) {
        if (*array) gl.glDeleteVertexArrays(1, array);
        *array = 0;
    }
    for (unsigned* sampler : {&sampler_, &nearestSampler_}) {
        if (*sampler) gl.glDeleteSamplers(1, sampler);
        *sampler = 0;
    }
    programs_.release(gl);
    // Declared sizes of texts and images belong to textures that are gone.
    declared_.clear();
    gl_ = nullptr;
}

void GlOutputRenderer::draw(unsigned fbo, QSize size) {
    if (!gl_ || size.width() < 1 || size.height() < 1) return;
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // glClear obeys the scissor test: left on by earlier drawing, it would limit the clear to a
    // part of the target.
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    frame(0, Target{fbo, size.width(), size.height()});
}

void GlOutputRenderer::drawFrame(std::int64_t tUs, unsigned fbo, QSize size) {
    if (!gl_ || size.width() < 1 || size.height() < 1) return;
    // In blackout nothing is drawn, so what the caller's framebuffer already holds is what shows.
    frame(tUs, Target{fbo, size.width(), size.height()});
}

void GlOutputRenderer::frame(std::int64_t tUs, const Target& target) {
    // The context is current here, so textures that were dropped outside a frame can be deleted.
    freeTextures();
    QString mode;
    {
        const std::lock_guard guard(lock_);
        mode = mode_;
        // Noted before the drawing: a state that arrives later raises the generation and so brings
        // another frame.
        drawnGeneration_ = sceneGeneration_;
    }
    // Emptied in each mode, so wantsFrame does not go on looking for files that an earlier frame
    // missed.
    missingFiles_.clear();
    // Blackout: the target keeps its clear colour.
    if (mode == QLatin1String("blackout")) return;
    // Here and in blackout the pending scene is not taken; it waits for the next normal frame.
    if (mode == QLatin1String("testPattern")) {
        drawTestPattern(target);
        return;
    }
    applyScene(takePendingScene());
    // There is no engine before the first scene, or when the engine could not be made from one.
    if (!engine_) return;
    syncVideos();
    // Layers whose videos were sought just now keep what they showed until the pictures come.
    applyScene(false);
    stepAudio();
    qint64 sceneW = 0;
    qint64 sceneH = 0;
    {
        const std::lock_guard guard(lock_);
        sceneW = sceneW_;
        sceneH = sceneH_;
    }
    drawScene(tUs, sceneW, sceneH, target);
    heldPaints_.drawn();
    // Built anew each frame, so a video that was closed leaves no picture behind.
    drawnVideos_.clear();
    for (const auto& [key, video] : videos_) drawnVideos_.emplace(key, video->frame());
    uploadUpcomingFrames();
    loadImagesAhead();
    uploadImages();
}

// The file lookups come last because they go to the disk; they run only when no other test has
// asked for a frame.
bool GlOutputRenderer::wantsFrame() {
    QString mode;
    bool playing = false;
    bool clocked = false;
    {
        const std::lock_guard guard(lock_);
        if (drawnGeneration_ != sceneGeneration_) return true;
        mode = mode_;
        playing = playing_;
        clocked = audioClockOriginMs_.has_value();
    }
    // Black and the test pattern stand still, so one frame for each state is enough.
    if (mode != QLatin1String("normal")) return false;
    // A video that left the state is kept open but not shown, so it asks for no frame.
    for (const auto& [key, source] : videos_)
        if (!leftVideos_.contains(key) && source->moving()) return true;
    if (imagesArrived_) return true;
    for (const auto& [key, load] : imageLoads_)
        if (load.decoded || load.decoding.isFinished()) return true;
    if (engine_) {
        const std::int32_t audio = brv_engine_audio_inputs(engine_);
        // Live input moves by itself. A track counts only while playing with a clock origin,
        // because otherwise stepAudio hands the engine a time that stays the same until the next
        // state.
        if ((audio & BRV_AUDIO_LIVE) || ((audio & BRV_AUDIO_TRACK) && playing && clocked)) return true;
    }
    const QString root = mediaRoot_ ? mediaRoot_() : QString();
    return std::any_of(missingFiles_.begin(), missingFiles_.end(), [&root](const std::string& key) {
        return GlMediaFiles::existingFile(QString::fromStdString(key), root).has_value();
    });
}

bool GlOutputRenderer::tidy() {
    const std::int64_t now = clockUs_();
    // The keys are gathered first, since closing a video may change leftVideos_ during the loop.
    // One that left at 5,000,000 is closed from 7,000,000 on and still kept at 6,999,999.
    std::vector<std::string> expired;
    for (const auto& [key, left] : leftVideos_)
        if (now - left >= keptVideoUs) expired.push_back(key);
    for (const std::string& key : expired) closeVideo(key);
    // No context need be current here, so the textures stay queued and the caller is told to call
    // freeTextures.
    return !orphans_.empty();
}

void GlOutputRenderer::freeTextures() {
    for (Texture& texture : orphans_) deleteTexture(texture);
    orphans_.clear();
}

bool GlOutputRenderer::takePendingScene() {
    std::optional<QByteArray> pending;
    qint64 sceneW = 0;
    qint64 sceneH = 0;
    {
        const std::lock_guard guard(lock_);
        // The swap leaves the member empty, so a scene is taken once, and keeps the lock short:
        // the text is read after it is released.
        pending.swap(pendingScene_);
        sceneW = sceneW_;
        sceneH = sceneH_;
    }
    if (pending) {
        sceneText_ = std::move(*pending);
        try {
            scene_ = decodeJson(sceneText_);
        } catch (const JsonTypeError&) {
            // The engine reports what it makes of the text; no layer waits.
            scene_ = Json();
        }
        // The longer side counts, so 1920x1080 and 1080x1920 give the same value.
        imageSide_ = static_cast<int>(std::min<qint64>(std::max(sceneW, sceneH), BRV_MAX_SIDE));
    }
    // The flag counts as a change once, since exchange clears it while reading. When a new scene
    // came, the flag is not read and stays for the next frame.
    return pending.has_value() || std::exchange(reapplyScene_, false);
}

// Runs twice a frame, before and after syncVideos. The callbacks tell which layers must wait for a
// picture, and the engine gets a scene only when what the layers show has changed.
void GlOutputRenderer::applyScene(bool sceneChanged) {
    qint64 sceneW = 0;
    qint64 sceneH = 0;
    {
        const std::lock_guard guard(lock_);
        sceneW = sceneW_;
        sceneH = sceneH_;
    }
    // An image that arrived is accounted for by this update; left set, the flag would make
    // wantsFrame ask for frames without end.
    imagesArrived_ = false;
    waitedImages_.clear();
    const bool shownChanged = heldPaints_.update(
        scene_, sceneChanged,
        [this](const std::string& key) {
            // The order matters: asking for the texture is what starts a large image's load. A key
            // with neither texture nor load, such as a missing file, does not wait, so its layer
            // is not held for a picture that is not coming.
            if (imageTexture(key) || !imageLoads_.contains(key)) return false;
            waitedImages_.insert(key);
            return true;
        },
        [this](const std::string& key) {
            const auto video = videos_.find(key);
            return video != videos_.end() && video->second->waiting();
        },
        [this](const Json& videoPaint) { return freezeVideo(videoPaint); });
    releaseFrozenPictures();
    // Leaving here keeps the engine's scene as it is, and a changed media root is not looked at
    // until the next change.
    if (!shownChanged || sceneText_.isEmpty()) return;
    // With no layer held, the engine gets the text just as it came, which saves the encoding.
    const QByteArray scene = heldPaints_.holding() ? encodeJson(heldPaints_.apply(scene_)) : sceneText_;
    // An engine is tied to the size it was made with: a new scene at the same size is set on it,
    // another size needs a new engine.
    if (engine_ && engineW_ == sceneW && engineH_ == sceneH) {
        if (brv_engine_set_scene(engine_, scene.constData()) != 0)
            log(QStringLiteral("[brivon] saída OpenGL: %1").arg(lastEngineError()));
    } else {
        if (engine_) brv_engine_destroy(engine_);
        engine_ = brv_engine_create(scene.constData(), static_cast<std::int32_t>(sceneW),
                                    static_cast<std::int32_t>(sceneH), nullptr);
        engineW_ = sceneW;
        engineH_ = sceneH;
        if (!engine_) log(QStringLiteral("[brivon] saída OpenGL: %1").arg(lastEngineError()));
        declared_.clear();
        // An empty value differs from any root, even an empty one, so the new engine is given its
        // root below.
        engineMediaRoot_.reset();
        // The new engine knows no source sizes: the texts held are declared again now, since the
        // host answers an unchanged text without a picture.
        if (engine_)
            for (const auto& [key, text] : texts_) declare(key, text.texture.width, text.texture.height);
    }
    const QString root = mediaRoot_ ? mediaRoot_() : QString();
    if (engine_ && engineMediaRoot_ != root) {
        brv_engine_set_media_root(engine_, root.toUtf8().constData());
        engineMediaRoot_ = root;
    }
}

void GlOutputRenderer::stepAudio() {
    std::optional<double> origin;
    std::optional<double> audioTime;
    bool playing = false;
    {
        const std::lock_guard guard(lock_);
        origin = audioClockOriginMs_;
        audioTime = audioTimeMs_;
        playing = playing_;
    }
    // While playing, the time runs on between states: a clock 500 ms past the origin gives 500.
    // Otherwise the state's own time holds, or -1 when it gave none.
    const double ms = playing && origin ? wallClockMs() - *origin : audioTime.value_or(-1);
    brv_engine_set_audio_time(engine_, ms);
    const double now = monotonicSeconds();
    // The first step has no predecessor and counts as 0. The step comes from the steady clock, so
    // setting the system time does not disturb it.
    const double dt = lastAudioStep_ == 0 ? 0 : std::min((now - lastAudioStep_) * 1000, longestAudioStepMs);
    lastAudioStep_ = now;
    brv_engine_step_audio(engine_, std::max(dt, 0.0));
}

bool GlOutputRenderer::declare(const std::string& key, int width, int height) {
    // A key counts as declared only when the engine took it; without an engine, or when it
    // refuses, the caller gets false and the key is not noted.
    if (!engine_ || brv_engine_declare_source(engine_, key.c_str(), width, height) != 0) return false;
    declared_.insert(key);
    return true;
}

}  // namespace brivon
