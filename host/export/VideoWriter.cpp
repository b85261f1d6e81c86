/*
 * Turns 32-bit pictures and interleaved stereo sound into an MP4 or MOV file through FFmpeg, on
 * two threads of its own. Callers fill one queue; the converter thread makes YUV frames of the
 * pictures and passes sound along in order, and the encoder thread encodes and writes both.
 * Buffers and converted pictures are limited, so a slow encoder holds the caller back until its
 * deadline. One mutex and one condition variable guard the queues and flags, and an error or
 * stop() ends both threads. endVideo() joins them; the remaining sound and the trailer are then
 * written on the calling thread.
 */
#include "VideoWriter.h"

#include "FfmpegHandles.h"
#include "YuvConversion.h"
#include "export/ExportFrameGrid.h"
#include "export/ExportSizeLimit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

namespace brivon::host {

namespace {

// Buffers beyond those waiting in the queue: one the caller draws into and one the converter
// reads.
constexpr int poolExtra = 2;
// Converted frames: one the encoder holds until the next one's time, one it takes, one waiting,
// one being converted.
constexpr int convertedPool = 4;

using ffmpeg::CodecCloser;
using ffmpeg::FrameCloser;
using ffmpeg::PacketCloser;

// What a user is told of a failed write: a full disk or a folder that takes no file (a folder that
// is gone among them); anything else has no kind of its own.
FailureKind writeFailureKind(int code) {
    if (code == AVERROR(ENOENT)) return FailureKind::FolderNotWritable;
    // AVUNERROR undoes FFmpeg's negated errno, so AVERROR(ENOSPC) is mapped as ENOSPC.
    const FailureKind kind = code < 0 ? failureKindOfErrno(AVUNERROR(code)) : FailureKind::Unexpected;
    return kind == FailureKind::FileNotFound ? FailureKind::Unexpected : kind;
}

// Turns a negative FFmpeg code into an exception; zero and positive values pass. A kind given by
// the caller wins over the one derived from the code. On the writer's threads the exception must
// be caught and passed to fail().
void check(int code, const char* what, std::optional<FailureKind> kind = std::nullopt) {
    if (code < 0)
        throw VideoWriterError(std::string(what) + ": " + ffmpeg::errorText(code), kind.value_or(writeFailureKind(code)));
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const {
        if (!c) return;
        // avformat_free_context() does not close the output, so that is done first. After a
        // complete finish() `pb` is already null.
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct BufferPoolCloser {
    // The pool's memory stays until the last buffer taken from it is returned, so pixels that an
    // encoder still holds remain valid.
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};

constexpr int pixelAlign = 64;

// For positive sizes: 1080 to a multiple of 32 gives 1088, while 1920 to a multiple of 64 stays
// 1920.
int alignedUp(int value, int align) {
    return (value + align - 1) / align * align;
}

// Where each plane of a picture starts in one buffer, and the buffer's size: rows padded to
// `pixelAlign`, the height to 32 rows as FFmpeg's own frames are, since encoders may read there.
struct PictureLayout {
    int linesize[4] = {};
    int offset[4] = {};
    int bytes = 0;

    // For 1920 × 1080 in 4:2:0 the rows are 1920, 960 and 960 bytes and the height counts as 1088,
    // so the planes take 2,088,960 + 2 × 522,240 bytes, and with the tail the buffer has
    // 3,133,504.
    PictureLayout(AVPixelFormat format, int width, int height) {
        check(av_image_fill_linesizes(linesize, format, alignedUp(width, pixelAlign)), "quadro");
        ptrdiff_t linesizes[4] = {};
        for (int i = 0; i < 4; ++i) {
            // The rows of the smaller planes need their own rounding: a width of 1080 is padded to
            // 1088, which gives chroma rows of 544 bytes, and these become 576.
            linesize[i] = alignedUp(linesize[i], pixelAlign);
            linesizes[i] = linesize[i];
        }
        size_t sizes[4] = {};
        check(av_image_fill_plane_sizes(sizes, format, alignedUp(height, 32), linesizes), "quadro");
        for (int i = 0; i < 4; ++i) {
            offset[i] = bytes;
            // Planes the format does not have are 0 bytes long and add nothing.
            bytes += alignedUp(static_cast<int>(sizes[i]), pixelAlign);
        }
        // A spare tail, so that a read running a little past the last row stays inside the buffer.
        bytes += pixelAlign;
    }
};

std::string encoderName(const QString& codec) {
    if (codec == u"prores") return "prores_ks";
    if (codec == u"hevc") return "libx265";
    // Any other codec name also ends up here, "h264" among them.
    return "libx264";
}

}  // namespace

// A frame in the encoder's pixel format, with its time.
struct VideoWriter::Picture {
    std::unique_ptr<AVFrame, FrameCloser> frame{av_frame_alloc()};
    qint64 timeMs = 0;
};

// The FFmpeg side: container, encoders, the converted pictures' pixels. The pixels are used by the
// converting thread only; the rest by the encoder thread while it runs, and after it stopped by the
// thread that ends the file.
struct VideoWriter::Codec {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> video;
    std::unique_ptr<AVCodecContext, CodecCloser> audio;
    // Both streams belong to `format` and are freed with it.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<AVFrame, FrameCloser> sound{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketCloser> packet{av_packet_alloc()};
    // Pixels of converted pictures, kept for the next ones while the encoder still holds some.
    std::unique_ptr<AVBufferPool, BufferPoolCloser> pixels;
    std::optional<PictureLayout> layout;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    // The time of the next sound frame, counted in samples.
    qint64 samplesSent = 0;
    int fps = 30;
    // Starts at -1 so that the first picture may take frame 0.
    qint64 lastPts = -1;
    // How many frames each sent picture lasts, by its pts, until its packet is written.
    std::map<qint64, qint64> lasting;
    // The last video packet, written once the next one comes or the video ends; and what the
    // video's packets spanned so far (frames).
    std::unique_ptr<AVPacket, PacketCloser> lastVideo{av_packet_alloc()};
    int64_t firstDts = AV_NOPTS_VALUE;
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t endPts = 0;

    // Writes every packet the encoder has ready.
    void drain(AVCodecContext* encoder, AVStream* stream, bool video) {
        for (;;) {
            const int r = avcodec_receive_packet(encoder, packet.get());
            // EAGAIN means that the encoder wants more input and EOF that it is fully flushed;
            // both are normal ends.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "codificação");
            if (!video) {
                write(packet.get(), encoder, stream);
                continue;
            }
            // A frame lasts until the next one, so that the stream ends where its last frame does.
            const auto found = lasting.find(packet->pts);
            // Encoders may give packets out in another order than the pictures went in, so the
            // length is looked up by pts and not taken from the latest picture.
            packet->duration = found == lasting.end() ? 1 : found->second;
            if (found != lasting.end()) lasting.erase(found);
            if (firstDts == AV_NOPTS_VALUE) firstDts = packet->dts;
            firstPts = firstPts == AV_NOPTS_VALUE ? packet->pts : std::min(firstPts, packet->pts);
            endPts = std::max(endPts, packet->pts + packet->duration);
            // Packets are written one behind, because only the end of the video tells how long the
            // last one must be. Writing leaves `lastVideo` blank, ready to take the new packet.
            if (lastVideo->data) write(lastVideo.get(), encoder, stream);
            av_packet_move_ref(lastVideo.get(), packet.get());
        }
    }

    // Writes a packet whose times count in the encoder's time base.
    void write(AVPacket* written, AVCodecContext* encoder, AVStream* stream) {
        // The muxer may have changed the stream's time base when it wrote the header. With a base
        // of 1/15360, pts 3 at 30 fps becomes 1536.
        av_packet_rescale_ts(written, encoder->time_base, stream->time_base);
        written->stream_index = stream->index;
        // The muxer holds packets back as needed to put sound and video in decode order, so the
        // two may be handed over unevenly.
        check(av_interleaved_write_frame(format.get(), written), "gravação");
    }

    std::unique_ptr<Picture> newPicture() {
        auto made = std::make_unique<Picture>();
        AVFrame* picture = made->frame.get();
        if (!picture) throw VideoWriterError("quadro indisponível");
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        // Some encoders (ProRes) take the colour tags from each frame.
        picture->color_primaries = video->color_primaries;
        picture->color_trc = video->color_trc;
        picture->colorspace = video->colorspace;
        picture->color_range = video->color_range;
        givePixels(picture);
        return made;
    }

    // The pool of converted pictures' pixels, once the encoder is open.
    void makePixels() {
        layout.emplace(video->pix_fmt, video->width, video->height);
        pixels.reset(av_buffer_pool_init(static_cast<size_t>(layout->bytes), nullptr));
        if (!pixels) throw VideoWriterError("quadro indisponível");
    }

    // Fresh pixels from the pool, without copying the old ones: every pixel is converted anew.
    void givePixels(AVFrame* picture) {
        // A buffer goes back to the pool only when the encoder has dropped its own reference too.
        for (AVBufferRef*& buffer : picture->buf) av_buffer_unref(&buffer);
        picture->buf[0] = av_buffer_pool_get(pixels.get());
        if (!picture->buf[0]) throw VideoWriterError("quadro indisponível");
        for (int i = 0; i < 4; ++i) {
            picture->linesize[i] = layout->linesize[i];
            picture->data[i] = layout->linesize[i] > 0 ? picture->buf[0]->data + layout->offset[i] : nullptr;
        }
        picture->extended_data = picture->data;
    }

    void convert(const QImage& frame, AVFrame* picture) {
        // An encoder that threads frames may still hold the last contents: then this gets new ones.
        if (!av_frame_is_writable(picture)) givePixels(picture);
        if (!yuvConversion::toFrame(frame, picture)) throw VideoWriterError("conversão de cores indisponível");
    }

    // The stream counts whole frames of the export's rate, so that players read that rate: a time
    // goes to its nearest frame, and never onto the frame before it.
    qint64 frameOf(qint64 timeMs) {
        // Truncated times go back to their frames: 33 and 66 ms at 30 fps are frames 1 and 2. The
        // result is carried into the next call, so this must run once per picture, in order.
        lastPts = ExportFrameGrid(fps).frameOf(timeMs, lastPts);
        return lastPts;
    }

    // `picture` (its pts set) shows for `frames` frames.
    void encodeVideo(AVFrame* picture, qint64 frames) {
        // Noted before the picture is sent, as drain() may already receive its packet. Draining
        // after each send also makes room, since check() would take an EAGAIN from the next send
        // as a failure.
        lasting[picture->pts] = frames;
        check(avcodec_send_frame(video.get(), picture), "codificação de vídeo");
        drain(video.get(), videoStream, true);
    }

    void endVideo() {
        // A null frame asks the encoder to give out what it still holds.
        check(avcodec_send_frame(video.get(), nullptr), "codificação de vídeo");
        drain(video.get(), videoStream, true);
        // No packet came at all, as when no picture was appended.
        if (!lastVideo->data) return;
        // The container's media time runs from the first decode time to the last one plus the last
        // packet's duration; where frames came apart, decode times lag behind the frames shown,
        // so the last packet lasts until the media covers every frame shown.
        lastVideo->duration = std::max<int64_t>(lastVideo->duration, endPts - firstPts - (lastVideo->dts - firstDts));
        // If the frames shown span 10 and the decode times run from -2 to 5, the last packet lasts
        // at least 10 - 7 = 3 frames.
        write(lastVideo.get(), video.get(), videoStream);
    }

    void sendSound(int samples) {
        sound->nb_samples = samples;
        // The encoder may still refer to the samples sent last; then the frame gets a buffer of
        // its own before it is filled again.
        check(av_frame_make_writable(sound.get()), "áudio");
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->data), samples) < samples)
            throw VideoWriterError("áudio: leitura da fila falhou");
        // With frames of 1024 samples the times are 0, 1024, 2048 and so on.
        sound->pts = samplesSent;
        samplesSent += samples;
        check(avcodec_send_frame(audio.get(), sound.get()), "codificação de áudio");
        drain(audio.get(), audioStream, false);
    }

    // Splits the pairs into the two planes the encoder takes and sends only whole encoder frames;
    // the rest waits in the fifo. With 1024 samples to a frame, 1600 samples send one and leave
    // 576 for the next call.
    void appendAudio(const float* interleaved, qint64 frames) {
        std::vector<float> left(static_cast<std::size_t>(frames));
        std::vector<float> right(static_cast<std::size_t>(frames));
        for (qint64 i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = interleaved[2 * i];
            right[static_cast<std::size_t>(i)] = interleaved[2 * i + 1];
        }
        void* planes[2] = {left.data(), right.data()};
        // The fifo grows by itself when the block is larger than its free space.
        if (av_audio_fifo_write(fifo.get(), planes, static_cast<int>(frames)) < frames)
            throw VideoWriterError("áudio: fila cheia");
        while (av_audio_fifo_size(fifo.get()) >= audio->frame_size) sendSound(audio->frame_size);
    }

    void endAudio() {
        const int left = av_audio_fifo_size(fifo.get());
        if (left > 0) {
            // Such an encoder takes only full frames, so the rest is filled up with silence: 576
            // samples left of 1024 get 448 silent ones.
            if (!(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
                std::vector<float> silence(static_cast<std::size_t>(audio->frame_size - left), 0.0f);
                void* planes[2] = {silence.data(), silence.data()};
                av_audio_fifo_write(fifo.get(), planes, audio->frame_size - left);
                sendSound(audio->frame_size);
            } else {
                sendSound(left);
            }
        }
        check(avcodec_send_frame(audio.get(), nullptr), "codificação de áudio");
        drain(audio.get(), audioStream, false);
    }
};

VideoWriter::VideoWriter(const Settings& settings) : settings_(settings), codec_(std::make_unique<Codec>()) {
    // The encoders' statistics at the end of every file are not worth a log line.
    static std::once_flag quiet;
    // The level holds for the whole process, so it is set once, and a level that is already
    // quieter stays.
    std::call_once(quiet, [] { av_log_set_level(std::min(av_log_get_level(), AV_LOG_WARNING)); });
    Codec& c = *codec_;
    c.fps = settings.fps;
    const bool prores = settings.codec == u"prores";
    AVFormatContext* format = nullptr;
    // The container is named outright, with no file name passed to guess it from.
    check(avformat_alloc_output_context2(&format, nullptr, prores ? "mov" : "mp4", nullptr), "contêiner");
    c.format.reset(format);

    const std::string name = encoderName(settings.codec);
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder) throw VideoWriterError("codificador indisponível: " + name);
    c.video.reset(avcodec_alloc_context3(encoder));
    if (!c.video) throw VideoWriterError("codificador indisponível: " + name);
    AVCodecContext& v = *c.video;
    v.width = settings.width;
    v.height = settings.height;
    // One tick is one frame, so a picture's pts is simply its frame number.
    v.time_base = AVRational{1, settings.fps};
    v.framerate = AVRational{settings.fps, 1};
    v.sample_aspect_ratio = AVRational{1, 1};
    v.color_primaries = AVCOL_PRI_BT709;
    v.color_trc = AVCOL_TRC_BT709;
    v.colorspace = AVCOL_SPC_BT709;
    v.color_range = AVCOL_RANGE_MPEG;
    // 0 lets FFmpeg choose the number of threads, which is why an encoder may hold pictures after
    // they were sent.
    v.thread_count = 0;
    AVDictionary* options = nullptr;
    // ProRes takes its quality from the profile; the bitrate setting is not used for it.
    if (prores) {
        v.pix_fmt = AV_PIX_FMT_YUV422P10LE;
        av_dict_set(&options, "profile", "standard", 0);
    } else {
        v.pix_fmt = AV_PIX_FMT_YUV420P;
        v.bit_rate = settings.bitrate;
        av_dict_set(&options, "preset", "veryfast", 0);
        if (name == "libx264") av_dict_set(&options, "profile", "high", 0);
        if (name == "libx265") av_dict_set(&options, "x265-params", "log-level=error", 0);
    }
    // These containers keep the codec's parameters in the file header instead of in the packets;
    // the flag works only if set before the encoder is opened.
    if (c.format->oformat->flags & AVFMT_GLOBALHEADER) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(&v, encoder, &options);
    // Freed before the check, which may throw.
    av_dict_free(&options);
    check(opened, "codificador de vídeo", openFailureKind(settings.width, settings.height, settings.codec));
    c.videoStream = avformat_new_stream(c.format.get(), nullptr);
    if (!c.videoStream) throw VideoWriterError("fluxo de vídeo indisponível");
    c.videoStream->time_base = v.time_base;
    c.videoStream->avg_frame_rate = v.framerate;
    // Copied after opening, as the encoder's header data does not exist earlier.
    check(avcodec_parameters_from_context(c.videoStream->codecpar, &v), "fluxo de vídeo");
    // Apple's players expect HEVC in MP4 under this tag.
    if (name == "libx265") c.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    c.makePixels();
    // The first picture is made here so that a lack of memory shows when the export starts. It
    // counts toward `convertedPool`; the others are made by the converter when needed.
    freePictures_.push_back(c.newPicture());
    picturesMade_ = 1;

    // A rate of 0 leaves `audio` null, which hasAudio() and appendAudio() go by.
    if (settings.audioBitrate > 0) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) throw VideoWriterError("codificador indisponível: aac");
        c.audio.reset(avcodec_alloc_context3(aac));
        if (!c.audio) throw VideoWriterError("codificador indisponível: aac");
        AVCodecContext& a = *c.audio;
        a.sample_fmt = AV_SAMPLE_FMT_FLTP;
        a.sample_rate = audioRate;
        a.bit_rate = settings.audioBitrate;
        a.time_base = AVRational{1, audioRate};
        av_channel_layout_default(&a.ch_layout, 2);
        if (c.format->oformat->flags & AVFMT_GLOBALHEADER) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(&a, aac, nullptr), "codificador de áudio");
        c.audioStream = avformat_new_stream(c.format.get(), nullptr);
        if (!c.audioStream) throw VideoWriterError("fluxo de áudio indisponível");
        c.audioStream->time_base = a.time_base;
        check(avcodec_parameters_from_context(c.audioStream->codecpar, &a), "fluxo de áudio");
        c.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, a.frame_size > 0 ? a.frame_size : 1024));
        if (!c.fifo) throw VideoWriterError("fila de áudio indisponível");
        c.sound->format = a.sample_fmt;
        c.sound->sample_rate = a.sample_rate;
        // The frame is sized for one full encoder frame and reused; its format, layout and length
        // must be set before its buffer is allocated.
        c.sound->nb_samples = a.frame_size;
        check(av_channel_layout_copy(&c.sound->ch_layout, &a.ch_layout), "áudio");
        check(av_frame_get_buffer(c.sound.get(), 0), "áudio");
    }

    // The explicit protocol keeps a name with a colon from being read as another protocol.
    const std::string url = "file:" + settings.file.toStdString();
    check(avio_open(&c.format->pb, url.c_str(), AVIO_FLAG_WRITE), "arquivo");
    check(avformat_write_header(c.format.get(), nullptr), "cabeçalho");
    // The threads start last: they use the codec without a lock, and no packet may be written
    // before the header.
    converter_ = std::thread([this] { convertLoop(); });
    encoder_ = std::thread([this] { encodeLoop(); });
}

FailureKind VideoWriter::openFailureKind(int width, int height, const QString& codec) {
    const int largest = ExportSizeLimit::largestSide(videoCodecOf(codec));
    // An encoder that does not open although the size is within the codec's limit is put down to
    // memory.
    return width > largest || height > largest ? FailureKind::CodecSize : FailureKind::SizeMemory;
}

VideoWriter::~VideoWriter() {
    stop();
}

bool VideoWriter::hasAudio() const {
    return static_cast<bool>(codec_->audio);
}

// Called with the lock held and returns with it held. A stop is looked at before a failure, so a
// stopped writer reports "cancelled" even if it had failed, and a condition that already holds
// succeeds even past the deadline.
bool VideoWriter::waitFor(std::unique_lock<std::mutex>& lock, Deadline deadline, const auto& ready, Outcome* outcome) {
    for (;;) {
        if (stopped_) {
            *outcome = Outcome::cancelled;
            return false;
        }
        if (failed_) {
            *outcome = Outcome::failed;
            return false;
        }
        if (ready()) return true;
        // The conditions are tested again on a timeout, so that a change arriving together with
        // the deadline is still seen by the next round.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !ready() && !stopped_ && !failed_) {
            *outcome = Outcome::timeout;
            return false;
        }
    }
}

std::optional<QImage> VideoWriter::takeBuffer(Deadline deadline, Outcome* outcome) {
    std::unique_lock lock(mutex_);
    const auto available = [this] { return !freeBuffers_.empty() || buffersMade_ < queueLength + poolExtra; };
    if (!waitFor(lock, deadline, available, outcome)) return std::nullopt;
    *outcome = Outcome::accepted;
    // A reused buffer still holds an earlier frame and a new one is uninitialised, so the caller
    // has to paint all of it.
    if (!freeBuffers_.empty()) {
        QImage buffer = std::move(freeBuffers_.back());
        freeBuffers_.pop_back();
        return buffer;
    }
    // Counted under the lock, so that the limit holds while the large allocation runs outside it.
    ++buffersMade_;
    lock.unlock();
    QImage buffer(settings_.width, settings_.height, QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull()) {
        *outcome = Outcome::failed;
        return std::nullopt;
    }
    return buffer;
}

VideoWriter::Outcome VideoWriter::append(const QImage& frame, qint64 timeMs, Deadline deadline, bool fromPool) {
    std::unique_lock lock(mutex_);
    Outcome outcome = Outcome::accepted;
    if (ending_) return Outcome::failed;
    // Times must increase strictly, since a frame lasts until the next one's time. A refusal here
    // sets no error text, so callers bring their own message.
    if (frame.width() != settings_.width || frame.height() != settings_.height || frame.depth() != 32 ||
        timeMs <= lastTimeMs_) {
        return Outcome::failed;
    }
    // Only pictures take up places. Sound shares the queue to keep its order, but it never makes a
    // picture wait.
    const auto room = [this] {
        return std::count_if(queue_.begin(), queue_.end(), [](const Item& item) { return item.sound.empty(); }) < queueLength;
    };
    if (!waitFor(lock, deadline, room, &outcome))
        return outcome;
    queue_.push_back(Item{frame, timeMs, fromPool});
    lastTimeMs_ = timeMs;
    // Counted as in NativeExportRender::endMs(): a last frame at 966 ms and 30 fps ends at 999 ms.
    queuedEndMs_ = timeMs + std::max<qint64>(1, 1000 / std::max(1, settings_.fps));
    changed_.notify_all();
    return Outcome::accepted;
}

void VideoWriter::convertLoop() {
    for (;;) {
        Item item;
        std::unique_ptr<Picture> picture;
        bool makePicture = false;
        {
            std::unique_lock lock(mutex_);
            // `ending_` only wakes the loop: what is still queued is converted first, and the
            // thread leaves once the queue is empty.
            changed_.wait(lock, [this] { return stopped_ || failed_ || !queue_.empty() || ending_; });
            if (stopped_ || failed_) return;
            if (queue_.empty()) {
                // Tells the encoder thread that an empty `converted_` is now final.
                converterEnded_ = true;
                changed_.notify_all();
                return;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
            if (!item.sound.empty()) {
                // Sound needs no conversion but passes through here, so that it keeps its place
                // between the pictures.
                converted_.push_back(Converted{.sound = std::move(item.sound)});
                changed_.notify_all();
                continue;
            }
            // Waits for the encoder to give a picture back once `convertedPool` of them exist;
            // this is how a slow encoder slows the converter and, through the full queue, the
            // caller.
            changed_.wait(lock, [this] {
                return stopped_ || failed_ || !freePictures_.empty() || picturesMade_ < convertedPool;
            });
            if (stopped_ || failed_) return;
            if (!freePictures_.empty()) {
                picture = std::move(freePictures_.back());
                freePictures_.pop_back();
            } else {
                ++picturesMade_;
                makePicture = true;
            }
            // The caller may draw the next frame while this one converts.
            changed_.notify_all();
        }
        try {
            // Runs without the lock, as the item and the picture belong to this thread alone for
            // now.
            if (makePicture) picture = codec_->newPicture();
            codec_->convert(item.frame, picture->frame.get());
        } catch (const VideoWriterError& error) {
            fail(error);
            return;
        }
        picture->timeMs = item.timeMs;
        std::lock_guard lock(mutex_);
        // The buffer is handed back only after its pixels have been read. Pictures the app sent
        // are not pooled and simply end with the item.
        if (item.pooled) freeBuffers_.push_back(std::move(item.frame));
        converted_.push_back(Converted{.picture = std::move(picture)});
        changed_.notify_all();
    }
}

void VideoWriter::encodeLoop() {
    // The last frame waits for the next one, whose time tells how long it lasts.
    std::unique_ptr<Picture> held;
    const auto sendHeld = [this, &held](qint64 frames) {
        // Encoding runs outside the lock, so callers can go on queueing meanwhile.
        codec_->encodeVideo(held->frame.get(), frames);
        std::lock_guard lock(mutex_);
        ++written_;
        // The encoder may still refer to these pixels; convert() notices that and takes others
        // from the pool.
        freePictures_.push_back(std::move(held));
        changed_.notify_all();
    };
    for (;;) {
        Converted item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || failed_ || !converted_.empty() || converterEnded_; });
            if (stopped_ || failed_) return;
            // Nothing left although the wait has ended means that the converter is done.
            if (converted_.empty()) break;
            item = std::move(converted_.front());
            converted_.pop_front();
        }
        try {
            if (!item.picture) {
                codec_->appendAudio(item.sound.data(), static_cast<qint64>(item.sound.size() / 2));
                continue;
            }
            item.picture->frame->pts = codec_->frameOf(item.picture->timeMs);
            // A held picture at frame 4 followed by one at frame 7 lasts 3 frames.
            if (held) sendHeld(item.picture->frame->pts - held->frame->pts);
            held = std::move(item.picture);
        } catch (const VideoWriterError& error) {
            fail(error);
            return;
        }
    }
    try {
        // The last picture has no successor to measure by and lasts one frame.
        if (held) sendHeld(1);
        codec_->endVideo();
    } catch (const VideoWriterError& error) {
        fail(error);
        return;
    }
    std::lock_guard lock(mutex_);
    // Reached only after a complete flush; appendAudio() goes by it to know that the codec is free
    // for the caller's thread.
    videoEnded_ = true;
    changed_.notify_all();
}

void VideoWriter::fail(const VideoWriterError& error) {
    std::lock_guard lock(mutex_);
    // Only the first error is kept, as later ones may just follow from it. This takes the mutex,
    // so it must be called without holding it.
    if (!failed_) {
        error_ = QString::fromStdString(error.what());
        errorKind_ = error.kind();
    }
    failed_ = true;
    changed_.notify_all();
}

bool VideoWriter::endVideo() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        ending_ = true;
        changed_.notify_all();
    }
    // Joined without the lock, which both threads need to finish. A second call, as from finish(),
    // finds nothing to join and only reads the result.
    if (converter_.joinable()) converter_.join();
    if (encoder_.joinable()) encoder_.join();
    std::lock_guard lock(mutex_);
    return videoEnded_ && !failed_;
}

bool VideoWriter::appendAudio(const float* samples, qint64 frames) {
    // False without a sound track, true for an empty block with one.
    if (!codec_->audio || frames <= 0) return codec_->audio != nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || failed_) return false;
        if (!ending_) {
            // The samples are copied, so the caller's memory is free again on return.
            queue_.push_back(Item{.sound = std::vector<float>(samples, samples + 2 * frames)});
            changed_.notify_all();
            return true;
        }
        if (!videoEnded_) return false;
    }
    try {
        // The threads are through with the codec by now, so the sound is encoded and written right
        // on the caller's thread.
        codec_->appendAudio(samples, frames);
    } catch (const VideoWriterError& error) {
        fail(error);
        return false;
    }
    return true;
}

bool VideoWriter::finish() {
    if (!endVideo()) {
        std::lock_guard lock(mutex_);
        // A stop leaves no error text, so one is given here.
        if (error_.isEmpty()) error_ = QStringLiteral("exportação interrompida");
        return false;
    }
    try {
        // The order is fixed: the sound still in the fifo and the encoder, then the trailer, which
        // also writes the packets the muxer held back, then the close.
        if (codec_->audio) codec_->endAudio();
        check(av_write_trailer(codec_->format.get()), "finalização");
        // Checked as well, since buffered data may fail to reach the disk only now.
        check(avio_closep(&codec_->format->pb), "fechamento do arquivo");
    } catch (const VideoWriterError& error) {
        fail(error);
        return false;
    }
    std::lock_guard lock(mutex_);
    // From now on stop(), and with it the destructor, no longer marks the writer as stopped.
    finished_ = true;
    return true;
}

void VideoWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!finished_) stopped_ = true;
        changed_.notify_all();
    }
    // Waits for the step each thread is in, so this must not be called from either of them.
    if (converter_.joinable()) converter_.join();
    if (encoder_.joinable()) encoder_.join();
}

qint64 VideoWriter::framesWritten() const {
    std::lock_guard lock(mutex_);
    // Counts pictures sent to the encoder; the last one is held back until endVideo(), so the
    // number is complete only after that.
    return written_;
}

qint64 VideoWriter::videoEndMs() const {
    std::lock_guard lock(mutex_);
    // The end of the last picture accepted, which may still be waiting in the queue.
    return queuedEndMs_;
}

QString VideoWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool VideoWriter::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

FailureKind VideoWriter::errorKind() const {
    std::lock_guard lock(mutex_);
    return errorKind_;
}

}  // namespace brivon::host
