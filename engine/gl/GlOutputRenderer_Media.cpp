// The GPU output renderer's sources: videos kept in step with the state, text pictures from the
// host, and their textures.
#include "GlOutputRenderer.h"

#include "GlMediaFiles.h"
#include "GlVideoSource.h"

#include "brivon_engine.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>

namespace brivon {

namespace {

// Bounds the array in mediaKeys, which caps the returned count to it so that its loop stays within
// the entries it has room for.
constexpr std::int32_t mediaNeedsRead = 64;

}  // namespace

// Takes the stricter of the context's and the engine's side limits, then the pixel count. The
// product is widened to 64 bits first, since two permitted sides could overflow an int.
bool GlOutputRenderer::fitsTexture(int width, int height) const {
    const int side = std::min<int>(largestTexture_, BRV_MAX_SIDE);
    return width >= 1 && height >= 1 && width <= side && height <= side &&
           static_cast<std::int64_t>(width) * height <= BRV_MAX_PIXELS;
}

// Keys come back in the engine's order and may repeat; the caller drops duplicates. They are
// copied into strings, so the result does not depend on the engine's memory.
std::vector<std::string> GlOutputRenderer::mediaKeys(std::int64_t tUs) {
    brv_media_need needs[mediaNeedsRead] = {};
    const std::int32_t count = std::min(brv_engine_media_at(engine_, tUs, needs, mediaNeedsRead), mediaNeedsRead);
    std::vector<std::string> keys;
    // A count of zero or below makes no round and gives an empty list.
    for (std::int32_t i = 0; i < count; ++i)
        if (needs[i].key) keys.emplace_back(needs[i].key);
    return keys;
}

// Runs once per frame in three steps: collect the wanted keys, retire videos that are no longer
// wanted, then open and advance the wanted ones. Retiring comes first, so a key wanted again has
// its leaving time cleared before its source is used.
void GlOutputRenderer::syncVideos() {
    std::map<std::string, VideoAnchor> anchors;
    std::set<std::string> playedOnce;
    std::map<std::string, std::int64_t> cues;
    bool playing = false;
    {
        // The shared state is copied so that the lock is not held while players open and pictures
        // upload.
        const std::lock_guard guard(lock_);
        anchors = anchors_;
        playedOnce = playedOnce_;
        cues = cues_;
        playing = playing_;
    }
    // One reading serves the whole frame, so that videos sharing a timeline are placed for the
    // same instant.
    const std::int64_t now = clockUs_();
    std::vector<std::string> wanted;
    const auto want = [&wanted](const std::string& key) {
        if (GlMediaFiles::isVideoKey(key) && std::find(wanted.begin(), wanted.end(), key) == wanted.end())
            wanted.push_back(key);
    };
    // The scene is already resolved at the playhead, so the engine is asked for its time 0.
    for (const std::string& key : mediaKeys(0)) want(key);
    // Layers that wait for their videos show other paints meanwhile.
    for (const std::string& key : heldPaints_.awaitedVideos()) want(key);
    // An anchored video stays wanted even when neither the engine nor a held paint names it.
    for (const auto& [key, anchor] : anchors) want(key);

    for (auto it = videos_.begin(); it != videos_.end();) {
        // A copy, because closeVideo erases the map entry and goes on using the key afterwards.
        const std::string key = it->first;
        if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
            // Forgetting the leaving time gives the video a full keeping span the next time it
            // leaves.
            leftVideos_.erase(key);
            ++it;
            continue;
        }
        // A video that left is kept still for a while, pictures and textures included.
        const auto left = leftVideos_.try_emplace(key, now).first;
        // try_emplace keeps a time already noted, so the span runs from the first frame without
        // the video and later frames do not extend it.
        if (now - left->second < keptVideoUs) {
            it->second->pause();
            ++it;
            continue;
        }
        // The iterator moves on before closeVideo erases the element it stood on; erasing from a
        // map leaves the other iterators valid.
        ++it;
        closeVideo(key);
    }

    for (const std::string& key : wanted) {
        auto found = videos_.find(key);
        if (found == videos_.end()) {
            // A missing file is looked for again on the next frame.
            const std::optional<QString> file =
                GlMediaFiles::existingFile(QString::fromStdString(key), mediaRoot_ ? mediaRoot_() : QString());
            if (!file) {
                missingFiles_.insert(key);
                continue;
            }
            found = videos_.emplace(key, std::make_unique<GlVideoSource>(videoPlayers_(*file))).first;
        }
        GlVideoSource& source = *found->second;
        source.setLooping(!playedOnce.contains(key));
        // Without an anchor the source gets no position and speed 1, but still follows the play
        // state.
        if (const auto anchor = anchors.find(key); anchor != anchors.end())
            source.sync(anchor->second.positionAt(now), anchor->second.speed, playing);
        else
            source.sync(std::nullopt, 1.0, playing);
        // After the seek a seam makes, which the cue served.
        const auto cue = cues.find(key);
        // Passed on in each frame, also when there is none, so that the source learns when a cue
        // has gone.
        source.cue(cue == cues.end() ? std::nullopt : std::optional<std::int64_t>(cue->second));
        if (source.update()) showVideoFrame(key, source);
        // The size is declared once per key, when the source first reports a width above 1.
        // closeVideo removes the mark, so a reopened video is declared again.
        if (source.width() > 1 && !declared_.contains(key)) declare(key, source.width(), source.height());
    }
}

// Clears the key from each collection on its own, so a video that never got a texture or a
// declared size closes the same way. The textures are handed to orphans_, not deleted here.
void GlOutputRenderer::closeVideo(const std::string& key) {
    leftVideos_.erase(key);
    drawnVideos_.erase(key);
    if (const auto video = videos_.find(key); video != videos_.end()) {
        video->second->stop();
        videos_.erase(video);
    }
    if (const auto textures = videoTextures_.find(key); textures != videoTextures_.end()) {
        orphans_.push_back(textures->second.shown);
        orphans_.push_back(textures->second.upcoming);
        videoTextures_.erase(textures);
    }
    declared_.erase(key);
}

// Each video has two textures: one being drawn and one filled ahead by uploadUpcomingFrames. When
// the new frame is the one filled ahead, swapping them replaces an upload.
void GlOutputRenderer::showVideoFrame(const std::string& key, const GlVideoSource& source) {
    VideoTextures& textures = videoTextures_[key];
    // Uploaded ahead while the last frame was drawn.
    if (textures.upcomingPicture == source.frame().cacheKey() && textures.upcoming.id) {
        std::swap(textures.shown, textures.upcoming);
        // After the swap this texture holds the older picture. A tag left behind would let that
        // picture be shown as the new frame.
        textures.upcomingPicture.reset();
        return;
    }
    // Reached for a first frame, or when another picture was uploaded ahead than the one now due.
    uploadVideoPicture(textures.shown, source.frame());
}

// Fills the second texture of videos that already show a picture; the first picture of a video
// goes through showVideoFrame. The cache key prevents uploading the same picture twice.
void GlOutputRenderer::uploadUpcomingFrames() {
    bool flushed = false;
    for (const auto& [key, source] : videos_) {
        const QImage next = source->upcoming();
        const auto textures = videoTextures_.find(key);
        if (next.isNull() || textures == videoTextures_.end() || !textures->second.shown.id ||
            textures->second.upcomingPicture == next.cacheKey())
            continue;
        // The frame's draws start on their own while the picture goes up; they use the other texture.
        if (!flushed) gl_->glFlush();
        flushed = true;
        // The tag is set only after a successful upload, so it names what the texture really
        // holds.
        if (uploadVideoPicture(textures->second.upcoming, next))
            textures->second.upcomingPicture = next.cacheKey();
    }
}

bool GlOutputRenderer::uploadVideoPicture(Texture& texture, const QImage& frame) {
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    if (!fitsTexture(frame.width(), frame.height())) return false;
    // Decided before a name is generated, because afterwards the id no longer tells a new texture
    // from an old one.
    const bool fresh = !texture.id || texture.width != frame.width() || texture.height != frame.height();
    if (!texture.id) gl.glGenTextures(1, &texture.id);
    gl.glBindTexture(GL_TEXTURE_2D, texture.id);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counted in pixels of 4 bytes, so rows with padding at their end are read correctly.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(frame.bytesPerLine() / 4));
    // The decoder's BGRA bytes as they are.
    if (fresh) {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width(), frame.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        frame.constBits());
        texture.width = frame.width();
        texture.height = frame.height();
        // The decoder's pictures carry no alpha.
        texture.opaque = true;
    } else {
        // Same size: the existing storage is overwritten instead of being allocated again.
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                           frame.constBits());
    }
    // Unpack settings belong to the context, so a row length left set would skew later uploads.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Copies the video's last drawn picture into an image texture under a new key and returns an image
// paint for it, or a null Json when there is nothing to copy. releaseFrozenPictures frees the copy
// once no held paint names it.
Json GlOutputRenderer::freezeVideo(const Json& paint) {
    const auto path = paint.find(paint.value("type", "") == "asset_video" ? "asset" : "path");
    if (path == paint.end() || !path->is_string()) return Json();
    // The picture the last frame drew: the video may have moved on since, in this frame's sync.
    const auto drawn = drawnVideos_.find(path->get<std::string>());
    if (drawn == drawnVideos_.end()) return Json();
    const std::optional<Texture> texture = textureFrom(drawn->second);
    if (!texture) return Json();
    // Drawn as an image of its own, so that the video's texture goes on with its player.
    const std::string key = frozenKeyPrefix + std::to_string(++frozenSerial_);
    images_[key] = *texture;
    frozenPictures_.insert(key);
    return Json{{"type", "image"}, {"path", key}};
}

// Keeps the frozen pictures that held paints still name and drops the rest, together with their
// declared sizes.
void GlOutputRenderer::releaseFrozenPictures() {
    std::set<std::string> inUse;
    for (const Json& paint : heldPaints_.frozen()) inUse.insert(paint.value("path", ""));
    for (auto it = frozenPictures_.begin(); it != frozenPictures_.end();) {
        if (inUse.contains(*it)) {
            ++it;
            continue;
        }
        if (const auto image = images_.find(*it); image != images_.end()) {
            orphans_.push_back(image->second);
            images_.erase(image);
        }
        declared_.erase(*it);
        it = frozenPictures_.erase(it);
    }
}

// The provider receives the recipe of the texture held, or none for a new key, and may answer
// without a picture.
void GlOutputRenderer::loadText(const std::string& key) {
    if (!textProvider_) return;
    const auto held = texts_.find(key);
    const std::optional<GlTextAnswer> answer = textProvider_(
        QString::fromStdString(key), held == texts_.end() ? std::nullopt : std::optional<QString>(held->second.recipe));
    // Without a new picture the texture held stays in use.
    if (!answer || !answer->image) return;
    const std::optional<Texture> texture = textureFrom(*answer->image);
    if (!texture) return;
    TextTexture& entry = texts_[key];
    // The old texture goes only once its replacement exists, so a failed conversion or upload
    // leaves the text drawable.
    deleteTexture(entry.texture);
    entry = {answer->recipe, *texture};
    // Declared after each new picture, since its size may differ from the last one.
    declare(key, texture->width, texture->height);
}

std::optional<GlOutputRenderer::Texture> GlOutputRenderer::textureFrom(const QImage& image) {
    if (image.isNull() || !fitsTexture(image.width(), image.height())) return std::nullopt;
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull()) return std::nullopt;
    // Opacity is read from the source image, because the converted format has an alpha channel in
    // any case.
    return uploadTexture(pixels, !image.hasAlphaChannel());
}

// Makes a new texture on each call and hands its name to the caller, who must see to its deletion.
// Expects 4-byte RGBA pixels.
std::optional<GlOutputRenderer::Texture> GlOutputRenderer::uploadTexture(const QImage& pixels, bool opaque) {
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    if (pixels.isNull() || !fitsTexture(pixels.width(), pixels.height())) return std::nullopt;
    Texture texture{0, pixels.width(), pixels.height(), opaque};
    gl.glGenTextures(1, &texture.id);
    gl.glBindTexture(GL_TEXTURE_2D, texture.id);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pixels.bytesPerLine() / 4));
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.constBits());
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace brivon
