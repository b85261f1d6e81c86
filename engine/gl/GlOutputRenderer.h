#pragma once

#include "GlHeldPaints.h"
#include "GlOutputState.h"
#include "GlPrograms.h"
#include "GlUniforms.h"
#include "render/video/VideoAnchor.h"
#include "render/video/VideoPlayer.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class QOpenGLContext;
class QThreadPool;
class QOpenGLFunctions_3_3_Core;

struct brv_draw_cmd;
struct brv_draw_list;
struct brv_engine;

namespace brivon {

class GlVideoSource;

// What the host answers for a text source: the recipe string of the text and, unless the renderer
// holds that very recipe already, a new picture of it (premultiplied, any size).
struct GlTextAnswer {
    QString recipe;
    std::optional<QImage> image;
};
// (key, the recipe of the picture held for it) → none when the scene has no such text.
using GlTextProvider =
    std::function<std::optional<GlTextAnswer>(const QString& key, const std::optional<QString>& knownRecipe)>;

// An image file's pixels ready for upload (RGBA8888, premultiplied); null when it could not be read.
struct GlDecodedImage {
    QImage pixels;
    // Every pixel has alpha 1.
    bool opaque = false;
    // Why it could not be read.
    QString failure;

    // Reads the file scaled down so that its longer side is at most `largestSide`.
    static GlDecodedImage read(const QString& file, int largestSide);
};

// One output window drawn on the GPU with OpenGL 3.3 core. It keeps the latest output state and
// one render engine built from its scene at the output's size, and on every frame draws the
// engine's draw list at engine time 0 (the scene comes resolved at the playhead; only audio-driven
// modulation moves between two states), the test pattern or black. Images, text pictures from the
// host, videos decoded by the app's FFmpeg players and the draw list's 8-bit images become
// textures that are reused while they stay the same. Large images, and those that clips bring
// within a second, are decoded off the thread that draws and go up a strip a frame; a layer keeps
// its last picture until its new one is whole.
//
// setState, setStateValues, mediaReset and release run on the thread that draws (the host's main
// thread); the state that setState writes is guarded by a lock. GL work happens only in initGl,
// draw, drawFrame and releaseGl, with the renderer's context current.
class GlOutputRenderer {
public:
    // What the host keeps of an accepted state: the scene as the engine got it and the size read
    // from it.
    struct Accepted {
        Json scene;
        qint64 width = 0;
        qint64 height = 0;
    };

    // `mediaRoot` gives the media root folder whenever a scene or a media file is looked up;
    // empty: none.
    explicit GlOutputRenderer(std::function<QString()> mediaRoot);
    ~GlOutputRenderer();
    GlOutputRenderer(const GlOutputRenderer&) = delete;
    GlOutputRenderer& operator=(const GlOutputRenderer&) = delete;

    // Whether this machine makes an OpenGL 3.3 core context in which the programs build, tried on
    // an offscreen surface; logs "[brivon] OpenGL: …" when the programs fail.
    static bool available();

    void setTextProvider(GlTextProvider provider) { textProvider_ = std::move(provider); }
    // The monotonic clock, in microseconds, that runs videos on from their states' positions and
    // times dropped videos out; a steady clock unless a test drives it.
    void setClock(std::function<std::int64_t()> clockUs) { clockUs_ = std::move(clockUs); }
    // Makes the player of an existing video file: muted FFmpeg players unless a test gives others.
    using VideoPlayerFactory = std::function<VideoPlayerPtr(const QString& file)>;
    void setVideoPlayers(VideoPlayerFactory factory) { videoPlayers_ = std::move(factory); }
    // The threads large images decode on: the global pool unless given (tests hold decodes back
    // with their own). The pool outlives the renderer.
    void setDecodePool(QThreadPool* pool) { decodePool_ = pool; }
    const GlTextProvider& textProvider() const { return textProvider_; }

    // One output-state message, or "mediaReset". None for "mediaReset" and for a text that is not
    // taken (the renderer keeps its state); else the scene and its size.
    std::optional<Accepted> setState(const QString& text);
    // The same update from values already read; the audio clock stays as it was.
    void setStateValues(const QByteArray& sceneJson, qint64 sceneW, qint64 sceneH, const QString& mode, bool playing,
                        std::map<std::string, std::int64_t> positionsUs, std::map<std::string, double> speeds,
                        std::vector<std::string> upcomingImages = {}, std::set<std::string> playedOnce = {},
                        std::map<std::string, std::int64_t> cuesUs = {});
    // Stops and forgets every video; they are made again as frames show them.
    void mediaReset();
    // Stops every video and destroys the engine.
    void release();

    // Builds the programs in `context`, current; false, with a log line, when they fail.
    bool initGl(QOpenGLContext& context);
    // Frees every GL object, with the context current; initGl may follow.
    void releaseGl();
    // The window's frame: `fbo` of `size` pixels cleared to opaque black, then the current state.
    void draw(unsigned fbo, QSize size);
    // The current state at engine time tUs into a caller's framebuffer, which is not cleared.
    void drawFrame(std::int64_t tUs, unsigned fbo, QSize size);

    // Whether a frame drawn now can show another picture than the last one: a state came since,
    // a shown video has a new picture or plays, audio moves a modulation, an image has strips to
    // upload or has gone up whole, or a media file that was missing has appeared. On the thread
    // that draws, between frames.
    bool wantsFrame();
    // What frames do besides drawing, for the time none is drawn: closes the videos that left the
    // state long enough ago. True when textures wait for freeTextures.
    bool tidy();
    // Frees the textures of dropped videos, with the context current.
    void freeTextures();

    // How long a video that left the state stays open, paused, before it is closed.
    static constexpr std::int64_t keptVideoUs = 2'000'000;

    // Whether a player is open for the video of that key, playing or kept.
    bool holdsVideo(const std::string& key) const { return videos_.contains(key); }
    // Whether the picture of that image key is on the GPU, whole.
    bool holdsImage(const std::string& key) const { return images_.contains(key); }
    // Whether image files are being decoded or uploaded.
    bool loadsImages() const { return !imageLoads_.empty(); }

    // How many log lines it has written (at most 8 over its life).
    int logCount() const { return logCount_; }

private:
    struct Texture {
        unsigned id = 0;
        int width = 0;
        int height = 0;
        // Every pixel has alpha 1.
        bool opaque = false;
        // A large picture in horizontal strips, each a texture made in a frame of its own: `id` is
        // the first, these the others. Each is `stripRows` high but the last, with one row of
        // either neighbour beside it for the filtering.
        std::vector<unsigned> strips;
        int stripRows = 0;
    };
    // A video's picture on show and, uploaded while a frame is drawn, the one it shows next.
    struct VideoTextures {
        Texture shown;
        Texture upcoming;
        // QImage::cacheKey of the picture in `upcoming`.
        std::optional<qint64> upcomingPicture;
    };
    // An image file on its way to a texture: decoded on the global pool, then uploaded a strip
    // a frame.
    struct ImageLoad {
        QFuture<GlDecodedImage> decoding;
        // Taken from `decoding` once it has finished.
        std::optional<GlDecodedImage> decoded;
        Texture texture;
        // Strips uploaded, of how many.
        int stripsUp = 0;
        int stripCount = 0;
    };
    struct TextTexture {
        QString recipe;
        Texture texture;
    };
    struct Target {
        unsigned fbo = 0;
        int width = 0;
        int height = 0;
    };
    // One draw of the frame, recorded and then played back with all uniforms and quads uploaded
    // at once.
    struct Draw {
        enum class Kind { layer, quad, bindTarget, bindGroup, clear } kind;
        unsigned program = 0;
        std::size_t block = 0;
        unsigned textures[3] = {0, 0, 0};
        // The further strips of a content in strips, for units GlPrograms::stripUnit on.
        std::array<unsigned, GlPrograms::largestStrips - 1> strips{};
        int stripCount = 0;
        std::int32_t first = 0;  // layer: first vertex; quad: first quad
        std::int32_t count = 0;  // layer: vertex count
        // bindGroup: the part of the group target its commands cover (x, y, w, h, y downwards).
        std::array<int, 4> area{};
        // Every fragment it draws has alpha 1: blending would give the same.
        bool opaque = false;
        // Per texture unit: each pixel's centre falls on a texel's centre, so unfiltered sampling
        // gives the same.
        std::array<bool, 3> wholeTexels{};
        // clear: the colour the output is cleared to.
        std::array<float, 4> colour{};
    };
    // Target pixels that the commands of an open group cover, y downwards.
    struct Bounds {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        void add(double x, double y) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    };
    using MaskKey = std::tuple<std::uint64_t, int, int>;

    std::optional<Accepted> accept(GlOutputState state);
    void log(const QString& line);

    void frame(std::int64_t tUs, const Target& target);
    // Takes the state's scene if a new one came; true when the engine's is to be made again.
    bool takePendingScene();
    // Gives the engine the scene with what the waiting layers show instead, when that changed.
    void applyScene(bool sceneChanged);
    void stepAudio();
    void syncVideos();
    // Stops a video and lets its textures go with the next freeTextures.
    void closeVideo(const std::string& key);
    // A texture of the picture a video paint shows now, as an image paint; null when it has none.
    Json freezeVideo(const Json& videoPaint);
    // Lets the frozen pictures that no held layer shows any more go with the next freeTextures.
    void releaseFrozenPictures();
    std::vector<std::string> mediaKeys(std::int64_t tUs);
    void showVideoFrame(const std::string& key, const GlVideoSource& source);
    // The videos' next pictures go up while the frame's draws run.
    void uploadUpcomingFrames();
    // False when the picture is beyond the texture limits.
    bool uploadVideoPicture(Texture& texture, const QImage& picture);

    void drawScene(std::int64_t tUs, qint64 sceneW, qint64 sceneH, const Target& target);
    // False when the command is left out.
    bool recordLayer(const brv_draw_cmd& cmd, const std::vector<Texture>& images, std::int32_t vertexCount,
                     const GlUniforms& placed);
    // A quad of target pixels showing a whole texture, or with `groupSize` the part of the group
    // target under it.
    void recordQuad(unsigned program, const GlUniforms& uniforms, unsigned texture, float x, float y, float w, float h,
                    bool wholePixels, std::optional<QSize> groupSize = std::nullopt);
    void playBack(const Target& target, const std::array<int, 4>& scissor);
    void uploadVertices(const brv_draw_list& list);
    Texture maskTexture(const std::uint8_t* pixels, int width, int height, std::uint64_t hash);
    // The image's texture once it is whole on the GPU; a large one is loaded off this thread, from
    // the first ask on.
    std::optional<Texture> imageTexture(const std::string& key);
    // Starts decoding an existing file off this thread.
    void startImageLoad(const std::string& key, const QString& file);
    // The largest side images are read at: as the editor reads them, or at the output's size
    // where that is larger, within the texture limit.
    int largestImageSide() const;
    // Starts loading the pictures that clips bring within a second.
    void loadImagesAhead();
    // Takes decoded images and uploads one strip of one of them, of those the layers wait for
    // first.
    void uploadImages();
    void uploadStrip(ImageLoad& load);
    // Uploads a decoded image, or notes it as unreadable with a log line.
    std::optional<Texture> imageDecoded(const std::string& key, const GlDecodedImage& decoded);
    void noteUnreadable(const std::string& key, const QString& failure);
    void loadText(const std::string& key);
    std::optional<Texture> textureFrom(const QImage& image);
    // `pixels` in QImage::Format_RGBA8888_Premultiplied.
    std::optional<Texture> uploadTexture(const QImage& pixels, bool opaque);
    bool fitsTexture(int width, int height) const;
    bool declare(const std::string& key, int width, int height);
    void ensureGroupTarget(int width, int height);
    void deleteTexture(Texture& texture);
    void drawTestPattern(const Target& target);
    std::optional<Texture> patternTexture(int width, int height, const QStringList& labels);

    const std::function<QString()> mediaRoot_;
    GlTextProvider textProvider_;
    std::function<std::int64_t()> clockUs_;
    VideoPlayerFactory videoPlayers_;
    QThreadPool* decodePool_ = nullptr;

    // Written by setState, read by the frame path.
    std::mutex lock_;
    std::optional<QByteArray> pendingScene_;
    qint64 sceneW_ = 1920;
    qint64 sceneH_ = 1080;
    QString mode_ = QStringLiteral("normal");
    bool playing_ = false;
    // Per video of the state: its position, run on from when it arrived.
    std::map<std::string, VideoAnchor> anchors_;
    // Videos of the state that stop on their last picture at their end.
    std::set<std::string> playedOnce_;
    // Per video of the state: where a seam of its clips will seek it, in microseconds.
    std::map<std::string, std::int64_t> cues_;
    std::int64_t sceneGeneration_ = 0;
    // Image keys that clips bring within a second.
    std::vector<std::string> upcomingImages_;
    std::optional<double> audioTimeMs_;
    std::optional<double> audioClockOriginMs_;

    // Frame path only.
    // The last state's scene as it came, and read.
    QByteArray sceneText_;
    Json scene_;
    int imageSide_ = 0;
    GlHeldPaints heldPaints_;
    // Image keys of the frozen video pictures in images_; none names a file.
    static constexpr const char* frozenKeyPrefix = "frozen:";
    std::set<std::string> frozenPictures_;
    std::uint64_t frozenSerial_ = 0;
    // Image keys that layers wait for, at the last frame.
    std::set<std::string> waitedImages_;
    // An image went up whole, or turned out unreadable, since the last frame.
    bool imagesArrived_ = false;
    // The engine's scene is to be made again from the last state's, as after releaseGl.
    bool reapplyScene_ = false;
    std::optional<QString> engineMediaRoot_;
    brv_engine* engine_ = nullptr;
    qint64 engineW_ = 0;
    qint64 engineH_ = 0;
    std::set<std::string> declared_;
    int logCount_ = 0;
    double lastAudioStep_ = 0;
    std::map<std::string, std::unique_ptr<GlVideoSource>> videos_;
    // Per video, the picture the last frame drew of it.
    std::map<std::string, QImage> drawnVideos_;
    // Videos that left the state, paused, and when they left: one that comes back soon shows at
    // once.
    std::map<std::string, std::int64_t> leftVideos_;
    // The scene generation of the last frame; none before the first and after a media reset.
    std::optional<std::int64_t> drawnGeneration_;
    // Media keys whose file the last frame did not find.
    std::set<std::string> missingFiles_;

    // GL objects, current context only.
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    GlPrograms programs_;
    int largestTexture_ = 0;
    unsigned layerArray_ = 0;
    unsigned quadArray_ = 0;
    unsigned vertexBuffer_ = 0;
    std::size_t vertexBytes_ = 0;
    unsigned indexBuffer_ = 0;
    std::int32_t indexQuads_ = 0;
    unsigned quadBuffer_ = 0;
    unsigned uniformBuffer_ = 0;
    std::size_t uniformStride_ = 256;
    unsigned sampler_ = 0;
    // For quads whose texels fall on whole pixels: the same picture as filtering, for less work.
    unsigned nearestSampler_ = 0;
    unsigned groupFbo_ = 0;
    Texture groupTexture_;
    std::map<MaskKey, Texture> maskTextures_;
    std::deque<MaskKey> maskOrder_;
    std::map<std::string, Texture> images_;
    std::set<std::string> missingImages_;
    // Image files on their way to a texture, by key.
    std::map<std::string, ImageLoad> imageLoads_;
    std::map<std::string, TextTexture> texts_;
    std::int64_t textGeneration_ = -1;
    // Per video key: the textures of its newest and its next picture.
    std::map<std::string, VideoTextures> videoTextures_;
    // Textures of videos dropped outside the frame path, freed by the next frame or freeTextures.
    std::vector<Texture> orphans_;
    Texture patternTexture_;
    QStringList patternLabels_;

    // The frame being recorded.
    std::vector<GlUniforms> blocks_;
    std::vector<float> quads_;
    std::vector<Draw> draws_;
};

}  // namespace brivon
