#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brivon {

// A failure to open or read a media file; the message is for developers.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one local media file with FFmpeg: video frames as 8-bit BGRA pictures (QImage's
// Format_RGB32 layout) at the video's own size, audio as interleaved float samples at a chosen
// rate and channel count. Only regular files, the `file` protocol and plain container formats
// are allowed, so a file can never make the decoder reach the network, open other files or wait.
//
// Not thread-safe: one thread drives one decoder. Times are microseconds from the stream's start.
class VideoDecoder {
public:
    struct Options {
        bool video = true;
        // Audio is decoded only when asked for and present.
        bool audio = false;
        int audioRate = 48000;
        int audioChannels = 2;
        // The file's first audio stream rather than the one FFmpeg ranks best.
        bool firstAudioTrack = false;
        // 0: FFmpeg chooses.
        int threads = 0;
    };

    enum class Item { videoFrame, audioChunk, end };

    // Raises DecodeError when the file cannot be opened or has no stream of the kinds asked for.
    static std::unique_ptr<VideoDecoder> open(const std::string& path, const Options& options);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool hasVideo() const;
    bool hasAudio() const;
    int width() const;
    int height() const;
    // The container's duration, else the longest stream's; 0 when unknown.
    std::int64_t durationUs() const;
    // Frames per second as the container guesses it; 0 when unknown.
    double frameRate() const;
    // How far the video's frames turn clockwise to stand upright, from its display matrix: 0, 90,
    // 180 or 270.
    int displayRotation() const;

    // Decodes up to the next video frame or audio chunk; `end` once everything was read (again
    // after a seek). Raises DecodeError on a read or decoding failure.
    Item next();

    // The last video frame.
    std::int64_t frameTimeUs() const;
    // Converts the last video frame into `bgra` (width × height, `stride` bytes per row).
    void copyFrame(std::uint8_t* bgra, int stride);

    // The last audio chunk: interleaved samples (frames × channels) and its start time.
    const std::vector<float>& audioSamples() const;
    std::int64_t audioTimeUs() const;

    // Goes to the key frame at or before `us`; decoding restarts there. Raises DecodeError when
    // the file cannot seek.
    void seek(std::int64_t us);

    // Streams whose audio decoding can be switched off without closing the file.
    void setAudioEnabled(bool enabled);

private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

}  // namespace brivon
