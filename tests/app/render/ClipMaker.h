/*
 * Encodes a synthetic video, and a tone if wanted, straight into a container file. A picture's
 * content depends only on its index, so a test can work back from pixels to time. One static call
 * does the whole job: it opens the encoders, then the file, writes the header, feeds pictures and
 * sound in step, flushes the encoders and ends with the trailer. A failing step throws, and the
 * destructor then releases what had been opened.
 */
#pragma once

// Writes short test clips with FFmpeg's own libraries: one flat colour per second, so that a
// picture tells the time it shows, and optionally a sine tone. Broken videos come from the ffmpeg
// command.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "MakeMedia.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace brivon::testing {

inline QColor clipColour(int second) {
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white, Qt::yellow, Qt::magenta};
    // The colours repeat after six seconds, so second 6 looks like second 0; a negative second
    // would index before the array.
    return colours[second % 6];
}

struct ClipRecipe {
    int seconds = 4;
    int fps = 25;
    // Width and height should be even, because the colour planes are filled at half of each.
    int width = 64;
    int height = 36;
    bool audio = false;
    // Each picture shows its number instead of a colour: `numberBits` grey bars left to right,
    // white for a 1 and black for a 0, most significant first.
    bool numbered = false;
};

// Twelve bits count to 4095, about 163 seconds at 25 pictures a second, before the numbers repeat.
inline constexpr int numberBits = 12;

class ClipWriter {
public:
    // The container follows the file's extension (".mp4", ".mkv").
    static void write(const QString& path, const ClipRecipe& wanted) { ClipWriter(path, wanted).run(); }

private:
    ClipWriter(const QString& path, const ClipRecipe& wanted) : recipe_(wanted), path_(path.toStdString()) {}

    // Also runs when run() throws midway, with some pointers still null. The file is closed before
    // the container context that holds its handle is freed.
    ~ClipWriter() {
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        if (format_ && !(format_->oformat->flags & AVFMT_NOFILE)) avio_closep(&format_->pb);
        avformat_free_context(format_);
    }

    static void check(int result, const char* what) {
        // FFmpeg reports errors as negative values; zero and positive results count as success.
        if (result < 0) throw std::runtime_error(std::string("clip: ") + what);
    }

    AVCodecContext* openEncoder(AVCodecID id, AVStream*& stream, auto configure) {
        const AVCodec* codec = avcodec_find_encoder(id);
        if (!codec) throw std::runtime_error("clip: no encoder");
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // The settings and the global header flag must be in place before the encoder opens, as it
        // reads them then. Containers such as MP4 keep the codec's header data in their own
        // header, which the flag asks for.
        configure(context);
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(context, codec, nullptr), "open encoder");
        stream = avformat_new_stream(format_, nullptr);
        stream->time_base = context->time_base;
        // Copied after opening, when the encoder has filled in its header data.
        check(avcodec_parameters_from_context(stream->codecpar, context), "parameters");
        return context;
    }

    // A null frame flushes the encoder. One frame may yield no packet or several, so the loop
    // takes packets until the encoder has none ready.
    void drain(AVCodecContext* context, AVStream* stream, AVFrame* frame) {
        check(avcodec_send_frame(context, frame), "send frame");
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(context, packet) == 0) {
            // The muxer may replace the stream's time base when it writes the header: with 1/12800
            // in place of 1/25, timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            check(av_interleaved_write_frame(format_, packet), "write");
        }
        av_packet_free(&packet);
    }

    void run() {
        check(avformat_alloc_output_context2(&format_, nullptr, nullptr, path_.c_str()), "container");
        video_ = openEncoder(AV_CODEC_ID_MPEG4, videoStream_, [&](AVCodecContext* c) {
            c->width = recipe_.width;
            c->height = recipe_.height;
            c->time_base = AVRational{1, recipe_.fps};
            c->framerate = AVRational{recipe_.fps, 1};
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->gop_size = recipe_.fps;
            // Without B-frames, packets leave the encoder in display order.
            c->max_b_frames = 0;
            c->bit_rate = 800'000;
        });
        if (recipe_.audio)
            audio_ = openEncoder(AV_CODEC_ID_PCM_S16LE, audioStream_, [&](AVCodecContext* c) {
                c->sample_fmt = AV_SAMPLE_FMT_S16;
                c->sample_rate = 44100;
                av_channel_layout_default(&c->ch_layout, 1);
                c->time_base = AVRational{1, 44100};
            });
        // The header describes the streams, so both have been added by now.
        check(avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE), "file");
        check(avformat_write_header(format_, nullptr), "header");

        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = recipe_.width;
        picture->height = recipe_.height;
        check(av_frame_get_buffer(picture, 0), "picture");
        AVFrame* sound = av_frame_alloc();
        const int samplesPerFrame = 1024;
        if (audio_) {
            sound->format = AV_SAMPLE_FMT_S16;
            sound->sample_rate = 44100;
            sound->nb_samples = samplesPerFrame;
            av_channel_layout_default(&sound->ch_layout, 1);
            check(av_frame_get_buffer(sound, 0), "sound");
        }
        std::int64_t samples = 0;
        const int frames = recipe_.seconds * recipe_.fps;
        for (int i = 0; i < frames; ++i) {
            // The encoder may still hold the last picture's buffer; this gives the frame its own
            // copy before it is overwritten.
            check(av_frame_make_writable(picture), "writable");
            const QColor c = clipColour(i / recipe_.fps);
            const double r = c.redF(), g = c.greenF(), b = c.blueF();
            // BT.601 in limited range, with luma from 16 to 235: pure red gives y 81, u 90, v 240.
            const auto y = static_cast<std::uint8_t>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
            const auto u = static_cast<std::uint8_t>(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
            const auto v = static_cast<std::uint8_t>(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
            // Rows are linesize bytes apart, which can be more than the width.
            for (int row = 0; row < recipe_.height; ++row) std::fill_n(picture->data[0] + row * picture->linesize[0], recipe_.width, y);
            if (recipe_.numbered) {
                for (int row = 0; row < recipe_.height; ++row)
                    for (int x = 0; x < recipe_.width; ++x) {
                        // At width 64, columns 0 to 5 show bit 11 and columns 59 to 63 bit 0.
                        // Picture 5, binary 101, is white only in the bars of bits 2 and 0.
                        const int bit = numberBits - 1 - x * numberBits / recipe_.width;
                        picture->data[0][row * picture->linesize[0] + x] = (i >> bit) & 1 ? 235 : 16;
                    }
            }
            for (int row = 0; row < recipe_.height / 2; ++row) {
                // 128 is neutral chroma, which keeps the number bars grey.
                std::fill_n(picture->data[1] + row * picture->linesize[1], recipe_.width / 2, recipe_.numbered ? 128 : u);
                std::fill_n(picture->data[2] + row * picture->linesize[2], recipe_.width / 2, recipe_.numbered ? 128 : v);
            }
            picture->pts = i;
            drain(video_, videoStream_, picture);
            // Sound up to the end of this picture.
            while (audio_ && samples * recipe_.fps < static_cast<std::int64_t>(i + 1) * 44100) {
                // Blocks are whole, so the sound may run past the picture: at 25 pictures a second
                // the first one ends at sample 1764 and gets two blocks, 2048 samples.
                check(av_frame_make_writable(sound), "writable");
                auto* data = reinterpret_cast<std::int16_t*>(sound->data[0]);
                for (int s = 0; s < samplesPerFrame; ++s)
                    data[s] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * (samples + s) / 44100.0));
                // Timestamps count samples, matching the 1/44100 time base; the sine uses the same
                // count, so the tone runs on smoothly between blocks.
                sound->pts = samples;
                samples += samplesPerFrame;
                drain(audio_, audioStream_, sound);
            }
        }
        // Delivers what the encoders still hold, which has to reach the file before the trailer
        // closes it.
        drain(video_, videoStream_, nullptr);
        if (audio_) drain(audio_, audioStream_, nullptr);
        av_frame_free(&picture);
        av_frame_free(&sound);
        check(av_write_trailer(format_), "trailer");
    }

    ClipRecipe recipe_;
    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    // The streams belong to format_ and are freed with it.
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
};

// Raw 4:1:1 video, whose frames decode but cannot be converted for drawing.
inline void makeUnconvertibleVideo(const QString& file) {
    makeMedia(file, {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1", "-c:v", "rawvideo", "-pix_fmt",
                     "yuv411p", "-vtag", "Y411"});
}

// H.264 without its parameter sets and key frames: the file opens, but no frame ever decodes
// ("unspecified pixel format").
inline void makeFramelessVideo(const QString& file) {
    // Types 5, 7 and 8 are the key frame slices, the sequence parameter sets and the picture
    // parameter sets.
    makeMedia(file, {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1", "-c:v", "libx264", "-bsf:v",
                     "filter_units=remove_types=5|7|8"});
}

}  // namespace brivon::testing
