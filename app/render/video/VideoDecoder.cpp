/*
 * Reads one local media file through FFmpeg and gives out its pictures and sound piece by piece.
 * Opening picks the streams and their decoders; next() then empties those decoders before it reads
 * another packet, and leaves each result in the shared State, where the copying and time methods
 * find it. A result therefore has to be used before next() is called again. Seeking moves the
 * file, clears what the decoders and the resampler hold and makes next() usable again after the
 * end. Failures come out as DecodeError, and nothing here locks, so calls must not overlap.
 */
#include "VideoDecoder.h"

#include "FfmpegHandles.h"
#include "VideoFrameConversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace brivon {

namespace {

// Containers a media file may be; playlists and concatenation lists, which name other files,
// are not among them.
constexpr const char* allowedFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,wav,mp3,aac,flac,gif,asf,mxf,ivf,h264,hevc";

using ffmpeg::CodecCloser;
using ffmpeg::errorText;
using ffmpeg::FrameCloser;
using ffmpeg::PacketCloser;
using ffmpeg::SwsCloser;

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* c) const { swr_free(&c); }
};

// Null when the codec has no decoder or any step of setting it up fails; the caller decides
// whether that is fatal. A half-built context is freed by its owner on the way out.
std::unique_ptr<AVCodecContext, CodecCloser> openCodec(AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->thread_count = threads;
    // Packets are sent with the stream's own timestamps, so the decoder has to be told their unit.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// The frames converted by our own code: 8-bit planar 4:2:0 and 4:2:2 at the picture's own size.
// swscale filters chroma between rows at an odd height, so those frames stay with it and keep
// their colours; everything else does too. Without AVX2 swscale's SSSE3 code is the quicker, with
// the same bytes.
std::optional<videoFrameConversion::YuvPicture> ownConversionOf(const AVFrame& frame, int width, int height) {
    if (!videoFrameConversion::hasVectorPath()) return std::nullopt;
    if (frame.width != width || frame.height != height || height % 2 != 0) return std::nullopt;
    videoFrameConversion::YuvPicture picture;
    switch (frame.format) {
    case AV_PIX_FMT_YUV420P: break;
    // The J formats have the same plane layout as their plain counterparts and differ only in
    // using the full range of values.
    case AV_PIX_FMT_YUVJ420P: picture.fullRange = true; break;
    case AV_PIX_FMT_YUV422P: picture.chromaHalfHeight = false; break;
    case AV_PIX_FMT_YUVJ422P:
        picture.chromaHalfHeight = false;
        picture.fullRange = true;
        break;
    default: return std::nullopt;
    }
    // The planes are borrowed, not copied: the result is valid only while the frame keeps its
    // buffers.
    for (int i = 0; i < 3; ++i) {
        picture.planes[i] = frame.data[i];
        picture.strides[i] = frame.linesize[i];
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

// The first stream of the type in file order, where av_find_best_stream would weigh the
// candidates; -1 when there is none.
int firstStreamOf(const AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    return -1;
}

}  // namespace

// What one open file needs between calls. A stream index is used only while the decoder beside it
// is set, so a null decoder means that the stream is absent, unwanted or, for sound, could not be
// opened.
struct VideoDecoder::State {
    Options options;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> video;
    std::unique_ptr<AVCodecContext, CodecCloser> audio;
    int videoIndex = -1;
    int audioIndex = -1;
    std::unique_ptr<AVFrame, FrameCloser> frame{av_frame_alloc()};
    // Apart from the frame used for sound, so that decoding sound does not write over a picture.
    std::unique_ptr<AVFrame, FrameCloser> videoFrame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketCloser> packet{av_packet_alloc()};
    std::unique_ptr<SwsContext, SwsCloser> sws;
    // Rows wide enough for swscale's whole groups of pixels.
    std::vector<std::uint8_t> swsRows;
    std::unique_ptr<SwrContext, SwrCloser> swr;
    std::int64_t frameTime = 0;
    // Interleaved floats at the rate and channel count of the options, replaced by each
    // conversion.
    std::vector<float> samples;
    std::int64_t audioTime = 0;
    // The time just after the last converted sample; flushAudio goes on from here, as the samples
    // it fetches come with no timestamp.
    std::int64_t audioEnd = 0;
    // Set once the file is read to its end and the decoders have been told to drain.
    bool readEnd = false;
    bool videoDone = true;
    bool audioDone = true;
    bool audioEnabled = true;

    // Microseconds since the stream's own first timestamp; 0 when the timestamp is missing. With a
    // time base of 1/90000 and a start of 9000, timestamp 99000 is 90000 ticks in, which gives
    // 1000000.
    std::int64_t toUs(std::int64_t timestamp, const AVStream* stream) const {
        if (timestamp == AV_NOPTS_VALUE) return 0;
        const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        return av_rescale_q(timestamp - start, stream->time_base, AVRational{1, 1000000});
    }

    // A stream without a decoder counts as done from the start, so that it cannot hold back the
    // end.
    void resetDone() {
        readEnd = false;
        videoDone = !video;
        audioDone = !audio;
    }

    // Converts one decoded frame into `samples` and sets its start and end times. False when no
    // samples came out, which is no error: the resampler may keep its input for a later call.
    bool convertAudio(const AVFrame* decoded) {
        // Built from the first decoded frame, which tells the input's real layout, format and
        // rate, and then kept, since it carries samples over from one frame to the next.
        if (!swr) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, options.audioChannels);
            SwrContext* context = nullptr;
            const int r = swr_alloc_set_opts2(
                &context, &out, AV_SAMPLE_FMT_FLT, options.audioRate, const_cast<AVChannelLayout*>(&decoded->ch_layout),
                static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&out);
            if (r < 0 || !context || swr_init(context) < 0) {
                swr_free(&context);
                throw DecodeError("[video] conversão de áudio indisponível");
            }
            swr.reset(context);
        }
        // An upper bound that counts the samples still held from earlier frames; the vector is cut
        // to the real number after the conversion.
        const int capacity = swr_get_out_samples(swr.get(), decoded->nb_samples);
        if (capacity <= 0) return false;
        samples.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(options.audioChannels));
        auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
        const int converted = swr_convert(
            swr.get(), &out, capacity, const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
        if (converted < 0) throw DecodeError("[video] conversão de áudio falhou: " + errorText(converted));
        samples.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(options.audioChannels));
        const AVStream* stream = format->streams[audioIndex];
        audioTime = toUs(decoded->best_effort_timestamp, stream);
        // 1024 samples at 48000 a second last 21333 microseconds, rounded down.
        audioEnd = audioTime + static_cast<std::int64_t>(converted) * 1'000'000 / options.audioRate;
        return converted > 0;
    }

    // The samples the resampler still holds once the stream has ended, so that the whole track
    // comes out; false when there are none.
    bool flushAudio() {
        // Without a resampler no sound was ever converted, so none can be left over.
        if (!swr) return false;
        const int capacity = swr_get_out_samples(swr.get(), 0);
        if (capacity <= 0) return false;
        samples.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(options.audioChannels));
        auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
        // Null input asks the resampler for what it still holds.
        const int converted = swr_convert(swr.get(), &out, capacity, nullptr, 0);
        if (converted <= 0) return false;
        samples.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(options.audioChannels));
        audioTime = audioEnd;
        audioEnd += static_cast<std::int64_t>(converted) * 1'000'000 / options.audioRate;
        return true;
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : d_(std::move(state)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, const Options& options) {
    // A pipe or a device would keep the decoder waiting, and the player with it, for ever.
    std::error_code error;
    // With the error code a missing or unreadable path gives false instead of a filesystem
    // exception, so it ends in the same DecodeError.
    if (!std::filesystem::is_regular_file(path, error))
        throw DecodeError("[video] não é um arquivo de mídia: " + path);
    auto state = std::make_unique<State>();
    state->options = options;
    // An output format that makes no sense turns sound off instead of failing. Only the copy in
    // the state is changed, so the test for sound below has to read that copy.
    if (options.audioRate <= 0 || options.audioChannels <= 0) state->options.audio = false;
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    av_dict_set(&settings, "format_whitelist", allowedFormats, 0);
    AVFormatContext* format = nullptr;
    // The explicit protocol keeps a name with a colon from being read as another protocol.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &settings);
    // The call leaves the options it did not use in the dictionary, so it is freed whether or not
    // opening worked.
    av_dict_free(&settings);
    if (opened < 0) throw DecodeError("[video] não foi possível abrir " + path + ": " + errorText(opened));
    // Taken over only after success: on failure avformat_open_input has already freed the context.
    state->format.reset(format);
    if (const int info = avformat_find_stream_info(format, nullptr); info < 0)
        throw DecodeError("[video] fluxos ilegíveis em " + path + ": " + errorText(info));

    if (options.video) {
        state->videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // A negative index means no usable video stream, and the file may still open for its sound
        // alone.
        if (state->videoIndex >= 0) {
            state->video = openCodec(format->streams[state->videoIndex], options.threads);
            // A video stream that cannot be decoded is fatal, while sound that cannot be decoded
            // is dropped below and the file opens without it.
            if (!state->video) throw DecodeError("[video] decodificador de vídeo indisponível para " + path);
        }
    }
    if (state->options.audio) {
        // The best-stream search is given the video stream, so it prefers sound that belongs with
        // that picture.
        state->audioIndex = options.firstAudioTrack
                                ? firstStreamOf(format, AVMEDIA_TYPE_AUDIO)
                                : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, state->videoIndex, nullptr, 0);
        if (state->audioIndex >= 0) state->audio = openCodec(format->streams[state->audioIndex], 1);
        if (!state->audio) state->audioIndex = -1;
    }
    if (!state->video && !state->audio) throw DecodeError("[video] nenhum fluxo legível em " + path);
    // copyFrame takes the output size from these values, so they must be positive before any
    // picture is asked for.
    if (state->video && (state->video->width <= 0 || state->video->height <= 0))
        throw DecodeError("[video] tamanho de quadro inválido em " + path);
    // The done flags start out true; without this the first next() would pass over both decoders.
    state->resetDone();
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

bool VideoDecoder::hasVideo() const {
    return static_cast<bool>(d_->video);
}

bool VideoDecoder::hasAudio() const {
    return static_cast<bool>(d_->audio);
}

int VideoDecoder::width() const {
    return d_->video ? d_->video->width : 0;
}

int VideoDecoder::height() const {
    return d_->video ? d_->video->height : 0;
}

// The container's own duration is already in microseconds. When it gives none, the longest stream
// that states a length counts; 0 when nothing does.
std::int64_t VideoDecoder::durationUs() const {
    if (d_->format->duration > 0) return d_->format->duration;
    std::int64_t longest = 0;
    for (unsigned i = 0; i < d_->format->nb_streams; ++i) {
        const AVStream* s = d_->format->streams[i];
        if (s->duration > 0)
            longest = std::max(longest, av_rescale_q(s->duration, s->time_base, AVRational{1, 1000000}));
    }
    return longest;
}

// 0 when there is no video or no rate can be guessed, so callers must check before dividing by it.
double VideoDecoder::frameRate() const {
    if (!d_->video) return 0;
    const AVRational rate = av_guess_frame_rate(d_->format.get(), d_->format->streams[d_->videoIndex], nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

// The clockwise turn the picture needs, rounded to a quarter: 0, 90, 180 or 270. FFmpeg's angle is
// counter-clockwise, hence the minus sign: an angle of 90 gives -1 quarters, which wraps to 3 and
// returns 270.
int VideoDecoder::displayRotation() const {
    if (!d_->video) return 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(d_->format->streams[d_->videoIndex], AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    // A matrix that describes no rotation gives NaN, which must not reach lround.
    if (!std::isfinite(counterClockwise)) return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

// While sound is off, next() sends the sound decoder no packets. The flush at each change drops
// what the decoder held, so that sound from before the gap does not come out after it.
void VideoDecoder::setAudioEnabled(bool enabled) {
    if (enabled == d_->audioEnabled) return;
    d_->audioEnabled = enabled;
    if (d_->audio) avcodec_flush_buffers(d_->audio.get());
}

// Runs until there is something to return: a picture, a chunk of sound or the end. Each round asks
// the video decoder, then the sound decoder, and reads one packet only when both want input. As
// they are emptied first, the packet sent next is not refused for lack of room. After the end it
// keeps returning the end until a seek.
VideoDecoder::Item VideoDecoder::next() {
    State& d = *d_;
    for (;;) {
        if (d.video && !d.videoDone) {
            // FFmpeg releases the frame's old content before anything else, even when no new
            // picture is ready, so the last picture is gone after this call.
            const int r = avcodec_receive_frame(d.video.get(), d.videoFrame.get());
            if (r == 0) {
                d.frameTime = d.toUs(d.videoFrame->best_effort_timestamp, d.format->streams[d.videoIndex]);
                return Item::videoFrame;
            }
            // A decoder that wants input after the end of the file has nothing more to give.
            if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && d.readEnd))
                d.videoDone = true;
            else if (r != AVERROR(EAGAIN))
                throw DecodeError("[video] falha ao decodificar vídeo: " + errorText(r));
        }
        if (d.audio && !d.audioDone) {
            const int r = avcodec_receive_frame(d.audio.get(), d.frame.get());
            if (r == 0) {
                // A frame that comes out while sound is off is dropped without being converted.
                const bool any = d.audioEnabled && d.convertAudio(d.frame.get());
                av_frame_unref(d.frame.get());
                if (any) return Item::audioChunk;
                // Back to the top without reading: the decoder may have more frames for the packet
                // it already has.
                continue;
            }
            if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && d.readEnd)) {
                d.audioDone = true;
                // Reached once per pass, as the done flag set just above keeps this branch from
                // running again before a seek.
                if (d.audioEnabled && d.flushAudio()) return Item::audioChunk;
            } else if (r != AVERROR(EAGAIN)) {
                throw DecodeError("[video] falha ao decodificar áudio: " + errorText(r));
            }
        }
        if (d.readEnd) {
            if ((!d.video || d.videoDone) && (!d.audio || d.audioDone)) return Item::end;
            // Not done yet, so the decoders are asked again; with the file at its end, each either
            // gives a frame or becomes done, and the loop finishes.
            continue;
        }
        const int r = av_read_frame(d.format.get(), d.packet.get());
        if (r == AVERROR_EOF) {
            // Drain what the decoders still hold.
            d.readEnd = true;
            // A null packet starts draining, after which the decoder takes no more input until
            // seek flushes it.
            if (d.video) avcodec_send_packet(d.video.get(), nullptr);
            if (d.audio) avcodec_send_packet(d.audio.get(), nullptr);
            continue;
        }
        if (r < 0) throw DecodeError("[video] falha de leitura: " + errorText(r));
        const int stream = d.packet->stream_index;
        int sent = 0;
        // Packets of other streams, and those of the sound while it is off, are sent nowhere and
        // only released.
        if (d.video && stream == d.videoIndex)
            sent = avcodec_send_packet(d.video.get(), d.packet.get());
        else if (d.audio && stream == d.audioIndex && d.audioEnabled)
            sent = avcodec_send_packet(d.audio.get(), d.packet.get());
        // The packet is reused for every read; the decoder keeps its own reference to the data it
        // needs.
        av_packet_unref(d.packet.get());
        // A damaged packet is skipped; the decoder picks up again at the next one.
        (void)sent;
    }
}

std::int64_t VideoDecoder::frameTimeUs() const {
    return d_->frameTime;
}

// Writes the current picture as 32-bit pixels at the video's size into `bgra`, which must have
// room for `stride` bytes in each of height() rows. Does nothing when no picture is held. The
// decoder's size is the target, so a frame of another size is scaled to it.
void VideoDecoder::copyFrame(std::uint8_t* bgra, int stride) {
    State& d = *d_;
    const AVFrame* f = d.videoFrame.get();
    if (!d.video || !f->data[0]) return;
    if (const auto picture = ownConversionOf(*f, d.video->width, d.video->height)) {
        videoFrameConversion::toBgra(*picture, bgra, stride);
        return;
    }
    // The old context is handed over because the call either returns it, when the parameters still
    // match, or frees it and makes another; keeping ownership here would free it twice.
    d.sws.reset(sws_getCachedContext(d.sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                     d.video->width, d.video->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr));
    if (!d.sws) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
        throw DecodeError(std::string("[video] conversão de quadro indisponível para o formato ") + (name ? name : "desconhecido"));
    }
    // Its vector code writes whole groups of up to 16 pixels, past the end of a row and of the last
    // row, and leaves a row's last pixels out when the stride has no room for such a group: rows too
    // narrow for that are written into rows of its own and copied out.
    const int width = d.video->width;
    // The width rounded up to 16 pixels, in bytes: 1918 becomes 1920 pixels or 7680 bytes, so a
    // tight stride of 7672 takes the detour while a 1920-pixel row of 7680 is written directly.
    const int roomy = (width + 15) / 16 * 16 * 4;
    std::uint8_t* target = bgra;
    int targetStride = stride;
    if (stride < roomy) {
        // One row more than the picture has, to take what is written past the last one.
        d.swsRows.resize(static_cast<std::size_t>(roomy) * static_cast<std::size_t>(d.video->height + 1));
        target = d.swsRows.data();
        targetStride = roomy;
    }
    std::uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
    int strides[4] = {targetStride, 0, 0, 0};
    sws_scale(d.sws.get(), f->data, f->linesize, 0, f->height, planes, strides);
    // Copies only the visible pixels of each row, so nothing is written past the width in the
    // caller's memory.
    if (target != bgra)
        for (int y = 0; y < d.video->height; ++y)
            std::memcpy(bgra + static_cast<std::ptrdiff_t>(y) * stride, target + static_cast<std::ptrdiff_t>(y) * targetStride,
                        static_cast<std::size_t>(width) * 4);
}

// A reference to the state's own buffer: the next conversion overwrites it, so a caller that keeps
// the samples has to copy them.
const std::vector<float>& VideoDecoder::audioSamples() const {
    return d_->samples;
}

std::int64_t VideoDecoder::audioTimeUs() const {
    return d_->audioTime;
}

// Goes to a point the file can be decoded from at or before `us`, so the pictures that follow may
// be earlier than `us` and the caller decodes on to the one it wants. A failed seek throws before
// the decoders are touched.
void VideoDecoder::seek(std::int64_t us) {
    State& d = *d_;
    // Timestamps in the file may not begin at 0, while `us` counts from the start of the media, so
    // the container's start is added back.
    const std::int64_t start = d.format->start_time == AV_NOPTS_VALUE ? 0 : d.format->start_time;
    // Stream -1 makes the unit microseconds. The upper limit equals the target, which rules out
    // landing after it; negative positions count as 0.
    const int r = avformat_seek_file(d.format.get(), -1, INT64_MIN, start + std::max<std::int64_t>(us, 0),
                                     start + std::max<std::int64_t>(us, 0), 0);
    if (r < 0) throw DecodeError("[video] não foi possível ir a " + std::to_string(us / 1000) + " ms: " + errorText(r));
    // Drops frames of the old position and ends the draining that the end of the file began.
    if (d.video) avcodec_flush_buffers(d.video.get());
    if (d.audio) avcodec_flush_buffers(d.audio.get());
    // Initialising the resampler again discards the samples it held, which would otherwise be
    // mixed into the sound of the new position.
    if (d.swr) swr_init(d.swr.get());
    d.resetDone();
}

}  // namespace brivon
