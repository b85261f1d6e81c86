/*
 * Turns a series of pictures into a video file through FFmpeg. The constructor opens encoder and
 * file and writes the header; add() converts a picture to YUV, sends it to the encoder and lets
 * drain() write the packets that are ready. finish() flushes what the encoder still holds and
 * writes the trailer, so it has to come after the last add(). The FFmpeg objects live in one
 * Codec, whose destructor also cleans up after a constructor that threw halfway.
 */
#include "LoopEncoder.h"

#include "render/video/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <stdexcept>
#include <string>

namespace {

// FFmpeg reports errors as negative numbers; zero and positive results pass.
void check(int result, const char* step) {
    if (result < 0) throw std::runtime_error(std::string("[loops] ") + step + " falhou: " + brivon::ffmpeg::errorText(result));
}

}  // namespace

struct LoopEncoder::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    // Belongs to format and is freed along with it, so the destructor doesn't touch it.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    // The timestamp of the next frame, counted in frames because the encoder's time base is 1/fps.
    std::int64_t next = 0;
    bool finished = false;

    ~Codec() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        if (format) {
            // Freeing the format context does not close its file, so that has to happen first.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

LoopEncoder::LoopEncoder(const QString& file, int width, int height, int fps) : codec_(std::make_unique<Codec>()) {
    Codec& c = *codec_;
    const QByteArray path = file.toLocal8Bit();
    // The container is named outright because the caller's file name ends in ".part", which tells
    // FFmpeg nothing about the format.
    check(avformat_alloc_output_context2(&c.format, nullptr, "mp4", path.constData()), "contexto de saída");
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("[loops] nenhum codificador de vídeo");
    c.stream = avformat_new_stream(c.format, nullptr);
    c.context = avcodec_alloc_context3(encoder);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.stream || !c.context || !c.frame || !c.packet) throw std::runtime_error("[loops] sem memória");
    c.context->width = width;
    c.context->height = height;
    c.context->time_base = AVRational{1, fps};
    c.context->framerate = AVRational{fps, 1};
    c.context->pix_fmt = AV_PIX_FMT_YUV420P;
    c.context->gop_size = fps;
    // Only the fallback encoder goes by the bit rate; H.264 keeps a constant quality.
    c.context->bit_rate = 6'000'000;
    // MP4 keeps the codec's setup data in the file header. The flag has to be set before the
    // encoder is opened, and the parameters copied after, when that data exists.
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER) c.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (encoder->id == AV_CODEC_ID_H264) {
        // On two cores, "superfast" takes the 720p loops about half as long to encode as
        // "veryfast", for files about half again as large and a picture that looks the same.
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "20", 0);
        // One thread keeps the output the same from build to build.
        av_dict_set(&options, "threads", "1", 0);
    }
    const int opened = avcodec_open2(c.context, encoder, &options);
    // Freed before the check, so a failed open doesn't leak the options.
    av_dict_free(&options);
    check(opened, "abrir o codificador");
    check(avcodec_parameters_from_context(c.stream->codecpar, c.context), "parâmetros do fluxo");
    c.stream->time_base = c.context->time_base;
    check(avio_open(&c.format->pb, path.constData(), AVIO_FLAG_WRITE), "abrir o arquivo");
    check(avformat_write_header(c.format, nullptr), "cabeçalho");
    c.frame->format = c.context->pix_fmt;
    c.frame->width = width;
    c.frame->height = height;
    check(av_frame_get_buffer(c.frame, 0), "quadro");
    // Format_ARGB32 lies in memory as blue, green, red, alpha on a little-endian machine, hence
    // BGRA.
    c.scale = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                             nullptr, nullptr);
    if (!c.scale) throw std::runtime_error("[loops] conversor de cores");
}

LoopEncoder::~LoopEncoder() = default;

void LoopEncoder::add(const QImage& picture) {
    Codec& c = *codec_;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32)
                            .scaled(c.context->width, c.context->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The encoder may still hold a reference to the buffer of the frame before; this gives the
    // frame a buffer of its own before it is overwritten.
    check(av_frame_make_writable(c.frame), "quadro gravável");
    const uint8_t* source[] = {argb.constBits()};
    const int strides[] = {static_cast<int>(argb.bytesPerLine())};
    sws_scale(c.scale, source, strides, 0, argb.height(), c.frame->data, c.frame->linesize);
    c.frame->pts = c.next++;
    check(avcodec_send_frame(c.context, c.frame), "enviar quadro");
    drain(false);
}

void LoopEncoder::finish() {
    Codec& c = *codec_;
    if (c.finished) return;
    // A null frame tells the encoder that no more input follows. It then hands out the delayed
    // packets and accepts no further frames.
    check(avcodec_send_frame(c.context, nullptr), "esvaziar");
    drain(true);
    check(av_write_trailer(c.format), "trailer");
    c.finished = true;
}

void LoopEncoder::drain(bool flushing) {
    Codec& c = *codec_;
    while (true) {
        const int received = avcodec_receive_packet(c.context, c.packet);
        // The encoder wants more input before it gives another packet, which is normal between
        // frames. While flushing no input will come, so the same code counts as an error there.
        if (received == AVERROR(EAGAIN) && !flushing) return;
        if (received == AVERROR_EOF) return;
        check(received, "receber pacote");
        // Writing the header may have changed the stream's time base. If it became 1/15360 at 15
        // fps, timestamp 2 turns into 2048.
        av_packet_rescale_ts(c.packet, c.context->time_base, c.stream->time_base);
        c.packet->stream_index = c.stream->index;
        // Takes over the packet's data and leaves the packet blank, so the next round can reuse it
        // without an unref.
        check(av_interleaved_write_frame(c.format, c.packet), "gravar pacote");
    }
}
