#include "MovieDecoder.h"

#include "dshow_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qndshow {

// FFmpeg's default conversion, as its command line runs it: libswscale's
// unscaled converters, several times cheaper than the bit-exact scaler
// with full chroma interpolation (the module README says how far the two
// differ).
static const int kSwsFlags = SWS_BICUBIC;

MovieDecoder::~MovieDecoder()
{
    CloseInput();
    av_packet_free(&m_pkt);
    av_frame_free(&m_frame);
    sws_freeContext(m_sws);
}

void MovieDecoder::CloseInput()
{
    avcodec_free_context(&m_dec);
    avformat_close_input(&m_fmt);
}

bool MovieDecoder::OpenInput()
{
    // FFmpeg's own open would wait on a named pipe for a writer and read a
    // device without end: only a regular file is handed to it. It opens
    // the path again itself, so this holds for the file the path names now,
    // not for one swapped in a moment later.
    const int fd = QnOpenDataFile(m_path.c_str());
    if (fd < 0)
        return false;
    ::close(fd);
    if (avformat_open_input(&m_fmt, m_path.c_str(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(m_fmt, nullptr) < 0 || m_fmt->nb_streams == 0) {
        avformat_close_input(&m_fmt);
        return false;
    }
    return true;
}

bool MovieDecoder::OpenDecoder()
{
    AVStream* st = m_fmt->streams[m_videoStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    m_dec = avcodec_alloc_context3(codec);
    if (!m_dec || avcodec_parameters_to_context(m_dec, st->codecpar) < 0) {
        avcodec_free_context(&m_dec);
        return false;
    }
    // One thread: the pictures and their order never depend on scheduling.
    m_dec->thread_count = 1;
    if (avcodec_open2(m_dec, codec, nullptr) < 0) {
        avcodec_free_context(&m_dec);
        return false;
    }
    return true;
}

// An MPEG-1 or MPEG-2 picture codes each of its macroblocks in at least 19
// bits (a DC-only one: address, type, six sizes, end); an intra picture in
// more. A file smaller than one picture of the size its sequence header
// claims is damaged, and counting would decode and conceal that size for
// every picture it holds (seconds for 4095 x 4095 from a few kilobytes).
// Other codecs have no such floor, so only these two are checked.
static bool FileHoldsOnePicture(const AVCodecParameters* par, std::int64_t fileBytes)
{
    if (par->codec_id != AV_CODEC_ID_MPEG1VIDEO && par->codec_id != AV_CODEC_ID_MPEG2VIDEO)
        return true;
    if (fileBytes < 0 || par->width <= 0 || par->height <= 0)
        return true;
    const std::int64_t macroblocks = std::int64_t(par->width + 15) / 16 * ((par->height + 15) / 16);
    return fileBytes * 8 >= macroblocks * 19;
}

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, bool countVideo)
{
    // Warnings (a weak format guess, a damaged packet) are not the user's
    // business; errors still reach standard error.
    static const bool quiet = [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<MovieDecoder> d(new MovieDecoder());
    d->m_path = path;
    d->m_pkt = av_packet_alloc();
    d->m_frame = av_frame_alloc();
    if (!d->m_pkt || !d->m_frame || !d->OpenInput())
        return nullptr;
    d->m_containerDuration = d->m_fmt->duration > 0 ? d->m_fmt->duration : 0;

    int a = av_find_best_stream(d->m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0) {
        AVCodecParameters* par = d->m_fmt->streams[a]->codecpar;
        if (par->sample_rate > 0) {
            d->m_audioStream = a;
            d->m_audioRate = par->sample_rate;
            d->m_audioChannels = par->ch_layout.nb_channels >= 2 ? 2 : 1;
        }
    }

    int v = av_find_best_stream(d->m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0 || !countVideo)
        return d;
    AVStream* st = d->m_fmt->streams[v];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return d;
    if (!FileHoldsOnePicture(st->codecpar, avio_size(d->m_fmt->pb)))
        return d;
    d->m_videoStream = v;
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        d->m_timePerFrame = std::llround(10000000.0 * rate.den / rate.num);
        d->m_rateNum = rate.num;
        d->m_rateDen = rate.den;
    }
    if (!d->OpenDecoder() || !(d->IndexFrames() || d->StampFrames() || (d->m_fmt && d->CountFrames()))) {
        avcodec_free_context(&d->m_dec);
        d->m_videoStream = -1;
        return d;
    }
    return d;
}

bool MovieDecoder::ReadVideoPacket()
{
    for (;;) {
        av_packet_unref(m_pkt);
        if (av_read_frame(m_fmt, m_pkt) < 0)
            return false;
        if (m_pkt->stream_index == m_videoStream)
            return true;
    }
}

// The picture in m_frame is the next one shown, unless its packet gave one
// already (or it names no packet); the first picture gives the stream's size.
bool MovieDecoder::NoteShown()
{
    const std::int64_t n = m_frame->pts;
    if (n < 0 || n >= static_cast<std::int64_t>(m_pkts.size()) || m_pkts[n].disp >= 0)
        return false;
    if (m_pktOfDisp.empty()) {
        m_width = m_frame->width;
        m_height = m_frame->height;
    }
    m_pkts[n].disp = static_cast<int>(m_pktOfDisp.size());
    m_pktOfDisp.push_back(static_cast<int>(n));
    return true;
}

// A pass has read every packet: nothing is being decoded, the next read
// would be past the end, and playback starts again from the beginning.
void MovieDecoder::WholeFileRead()
{
    m_decoding = false;
    m_readPkt = static_cast<int>(m_pkts.size());
    m_draining = true;
}

bool MovieDecoder::CountFrames()
{
    m_width = m_dec->width;
    m_height = m_dec->height;
    auto takeFrames = [this] {
        while (avcodec_receive_frame(m_dec, m_frame) == 0) {
            NoteShown();
            av_frame_unref(m_frame);
        }
    };
    // Counting needs which pictures come out and in what order, not their
    // pixels: reconstruction (prediction and inverse transform) is skipped,
    // which changes neither. Playback below decodes in full.
    m_dec->skip_idct = AVDISCARD_ALL;
    g_countingPasses.fetch_add(1, std::memory_order_relaxed);
    while (ReadVideoPacket()) {
        int n = static_cast<int>(m_pkts.size());
        bool key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
        m_pkts.push_back({m_pkt->pos, m_pkt->size, key, -1});
        if (key)
            m_keys.push_back(n);
        m_pkt->pts = n;
        m_pkt->dts = n;
        avcodec_send_packet(m_dec, m_pkt);
        takeFrames();
    }
    av_packet_unref(m_pkt);
    avcodec_send_packet(m_dec, nullptr);
    takeFrames();
    avcodec_flush_buffers(m_dec);
    m_dec->skip_idct = AVDISCARD_DEFAULT;
    if (m_width <= 0 || m_height <= 0)
        return false;
    WholeFileRead();
    return true;
}

bool MovieDecoder::IndexFrames()
{
    // Demuxers whose index lists every packet of a stream; MPEG program
    // and elementary streams have none and are counted by a pass.
    const char* name = m_fmt->iformat->name;
    if (std::strcmp(name, "avi") != 0 && std::strncmp(name, "mov,", 4) != 0)
        return false;
    AVStream* st = m_fmt->streams[m_videoStream];
    const int n = avformat_index_get_entries_count(st);
    // The header's own count must agree (a cut AVI index lists fewer), the
    // entries must be whole pictures in file order (no dropped frames, no
    // packets an edit list discards).
    if (n <= 0 || st->nb_frames != n || m_dec->width <= 0 || m_dec->height <= 0)
        return false;
    std::vector<PacketInfo> pkts;
    pkts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || e->size <= 0 || (e->flags & AVINDEX_DISCARD_FRAME) || (i > 0 && e->pos <= pkts.back().pos))
            return false;
        pkts.push_back({e->pos, e->size, (e->flags & AVINDEX_KEYFRAME) != 0, -1});
    }
    // Where the demuxer's packets say they are against its index (AVI
    // indexes the chunk header, its packets start at the data): the first
    // packet tells, and decoding goes on from it.
    if (!ReadVideoPacket() || m_pkt->size != pkts[0].size || m_pkt->pos < pkts[0].pos) {
        av_packet_unref(m_pkt);
        avformat_seek_file(m_fmt, -1, INT64_MIN, 0, 0, 0);
        return false;
    }
    const std::int64_t offset = m_pkt->pos - pkts[0].pos;
    for (PacketInfo& p : pkts)
        p.pos += offset;
    m_pkts = std::move(pkts);
    m_indexed = true;
    m_keys.clear();
    for (int i = 0; i < n; ++i)
        if (m_pkts[i].key)
            m_keys.push_back(i);
    m_pktOfDisp.assign(static_cast<size_t>(n), -1);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(m_dec->codec_id);
    if (desc && (desc->props & AV_CODEC_PROP_REORDER)) {
        m_lazy = true;
        m_regionStart = m_keys;
        if (m_regionStart.empty() || m_regionStart[0] != 0)
            m_regionStart.insert(m_regionStart.begin(), 0);
        m_regionKnown.assign(m_regionStart.size(), 0);
    } else {
        for (int i = 0; i < n; ++i)
            m_pktOfDisp[i] = m_pkts[i].disp = i;
    }
    m_width = m_dec->width;
    m_height = m_dec->height;
    // Packet 0 is in m_pkt, as Reposition(0) leaves it.
    avcodec_flush_buffers(m_dec);
    m_readPkt = 1;
    m_havePending = true;
    m_decoding = true;
    m_draining = false;
    m_lastDisp = -1;
    StartSession(0);
    return true;
}

namespace {

// A picture's place by the time code of its GOP (in frames at the nominal
// rate) plus its temporal reference, and the time stamp of its packet.
struct Stamp {
    std::int64_t idx = -1; // -1: no GOP header seen yet
    std::int64_t pts = AV_NOPTS_VALUE;
    bool gop = false;      // the packet holds a GOP header
};

// The GOP header and first picture header in a packet (the parser puts a
// sequence's and a GOP's headers in the packet of the picture after them).
Stamp ReadStamp(const AVPacket* pkt, int fps, bool useStamps, std::int64_t* gopFrames)
{
    Stamp s;
    // Only a picture that starts a packet of the program stream has its
    // own time stamp (the demuxer gives such a picture the packet's
    // position); the demuxer guesses the others, and after a seek it can
    // guess wrong.
    if (useStamps && pkt->pos >= 0)
        s.pts = pkt->pts;
    const std::uint8_t* p = pkt->data;
    for (int i = 0; i + 6 <= pkt->size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const int code = p[i + 3];
        if (code == 0xB8 && i + 8 <= pkt->size) {
            const std::uint32_t b = std::uint32_t(p[i + 4]) << 24 | std::uint32_t(p[i + 5]) << 16 |
                                    std::uint32_t(p[i + 6]) << 8 | p[i + 7];
            const int hours = (b >> 26) & 31, minutes = (b >> 20) & 63, seconds = (b >> 13) & 63;
            const int pictures = (b >> 7) & 63;
            std::int64_t frames = (std::int64_t(hours * 60 + minutes) * 60 + seconds) * fps + pictures;
            // Drop-frame time codes skip two numbers a minute (four at 60
            // frames a second), except every tenth minute.
            if ((b >> 31) && fps % 30 == 0) {
                const int m = hours * 60 + minutes;
                frames -= std::int64_t(fps / 15) * (m - m / 10);
            }
            *gopFrames = frames;
            s.gop = true;
        } else if (code == 0x00) {
            if (*gopFrames >= 0)
                s.idx = *gopFrames + ((p[i + 4] << 2) | (p[i + 5] >> 6));
            return s;
        }
        i += 2;
    }
    return s;
}

// What a decode from the demuxer's position gives: it starts at the first
// GOP header, and keeps the pictures of packets from the second one on
// (those before may lack a reference a decode from the start had).
struct Window {
    std::vector<Stamp> pictures;
    int headers = 0;
};

// Reads to the end, or up to the `stopAt`-th GOP header when given. With
// no decoder, the pictures are those of the packets, in the order of their
// time codes.
void DecodeWindow(AVFormatContext* fmt, AVCodecContext* dec, int stream, AVPacket* pkt, AVFrame* frame, int fps,
                  bool useStamps, int stopAt, int maxPackets, Window* w)
{
    if (!dec) {
        std::int64_t gop = -1;
        for (int read = 0; read < maxPackets && av_read_frame(fmt, pkt) >= 0; av_packet_unref(pkt)) {
            if (pkt->stream_index != stream)
                continue;
            const Stamp s = ReadStamp(pkt, fps, useStamps, &gop);
            if (s.gop && ++w->headers == stopAt)
                break;
            if (w->headers >= 2)
                w->pictures.push_back(s);
            ++read;
        }
        av_packet_unref(pkt);
        std::sort(w->pictures.begin(), w->pictures.end(),
                  [](const Stamp& a, const Stamp& b) { return a.idx < b.idx; });
        return;
    }
    std::vector<Stamp> sent;
    std::int64_t gop = -1;
    std::int64_t secondAt = -1;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            const std::int64_t n = frame->pts;
            if (secondAt >= 0 && n >= secondAt && n < static_cast<std::int64_t>(sent.size()))
                w->pictures.push_back(sent[static_cast<size_t>(n)]);
            av_frame_unref(frame);
        }
    };
    avcodec_flush_buffers(dec);
    for (int read = 0; read < maxPackets;) {
        if (av_read_frame(fmt, pkt) < 0)
            break;
        if (pkt->stream_index != stream) {
            av_packet_unref(pkt);
            continue;
        }
        const Stamp s = ReadStamp(pkt, fps, useStamps, &gop);
        if (s.gop && ++w->headers == stopAt) {
            av_packet_unref(pkt);
            break;
        }
        if (w->headers == 0) {
            av_packet_unref(pkt);
            continue;
        }
        if (s.gop && w->headers == 2)
            secondAt = static_cast<std::int64_t>(sent.size());
        pkt->pts = pkt->dts = static_cast<std::int64_t>(sent.size());
        sent.push_back(s);
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        take();
        ++read;
    }
    av_packet_unref(pkt);
    avcodec_send_packet(dec, nullptr);
    take();
    avcodec_flush_buffers(dec);
}

} // namespace

bool MovieDecoder::StampFrames()
{
    // Only program streams: an elementary stream has no time stamps, and
    // nothing cheap shows that its time codes count other than its
    // pictures (pulldown counts shown frames, a paused recording jumps).
    if (std::strcmp(m_fmt->iformat->name, "mpeg") != 0 ||
        (m_dec->codec_id != AV_CODEC_ID_MPEG1VIDEO && m_dec->codec_id != AV_CODEC_ID_MPEG2VIDEO) ||
        m_rateNum <= 0 || m_rateDen <= 0 || m_dec->width <= 0 || m_dec->height <= 0)
        return false;
    const bool counted = StampCount();
    av_packet_unref(m_pkt);
    avcodec_flush_buffers(m_dec);
    m_dec->skip_idct = AVDISCARD_DEFAULT;
    if (counted)
        return true;
    // Back to the start for the counting pass.
    m_growing = false;
    m_pkts.clear();
    m_keys.clear();
    m_pktOfDisp.clear();
    avformat_close_input(&m_fmt);
    OpenInput();
    return false;
}

bool MovieDecoder::StampCount()
{
    // Time stamps, in their time base, at the nominal rate.
    const AVRational tb = m_fmt->streams[m_videoStream]->time_base;
    const int fps = static_cast<int>((m_rateNum + m_rateDen / 2) / m_rateDen);
    const double ticksPerFrame = double(tb.den) * m_rateDen / (double(tb.num) * m_rateNum);
    if (fps <= 0 || tb.num <= 0 || tb.den <= 0)
        return false;
    std::int64_t refIdx = -1, refPts = AV_NOPTS_VALUE;
    // Pictures one time-code frame apart (or, at the end, where a cut file
    // may lose some, at least one), in the order they come out, and time
    // stamps on the line the first one starts.
    // Each place has a picture with its own time stamp: numbers alone do
    // not show a jump in the time codes.
    auto sound = [&](const std::vector<Stamp>& pictures, bool gaps = false) {
        bool stamped = false;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const Stamp& s = pictures[i];
            if (s.idx < 0 || (i > 0 && (gaps ? s.idx <= pictures[i - 1].idx : s.idx != pictures[i - 1].idx + 1)))
                return false;
            if (s.pts == AV_NOPTS_VALUE)
                continue;
            stamped = true;
            if (refPts == AV_NOPTS_VALUE) {
                refPts = s.pts;
                refIdx = s.idx;
            } else if (std::fabs(double(s.pts - refPts) - double(s.idx - refIdx) * ticksPerFrame) > 2.0) {
                return false;
            }
        }
        return stamped;
    };

    // The start, learnt as a decode from the start learns it, up to its
    // second picture. A file that ends before is counted whole on the way.
    const int kMaxPackets = 1000;
    std::vector<Stamp> stamps;
    std::vector<Stamp> headPictures;
    std::int64_t gop = -1;
    bool end = false;
    auto takeFrames = [&] {
        while (avcodec_receive_frame(m_dec, m_frame) == 0) {
            if (NoteShown())
                headPictures.push_back(stamps[static_cast<size_t>(m_frame->pts)]);
            av_frame_unref(m_frame);
        }
    };
    m_width = m_dec->width;
    m_height = m_dec->height;
    m_dec->skip_idct = AVDISCARD_ALL;
    while (m_pktOfDisp.size() < 2) {
        if (!ReadVideoPacket()) {
            end = true;
            break;
        }
        const Stamp s = ReadStamp(m_pkt, fps, true, &gop);
        if (static_cast<int>(m_pkts.size()) >= kMaxPackets)
            return false;
        const int n = static_cast<int>(m_pkts.size());
        const bool key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
        m_pkts.push_back({m_pkt->pos, m_pkt->size, key, -1});
        if (key)
            m_keys.push_back(n);
        stamps.push_back(s);
        m_pkt->pts = m_pkt->dts = n;
        avcodec_send_packet(m_dec, m_pkt);
        av_packet_unref(m_pkt);
        takeFrames();
    }
    av_packet_unref(m_pkt);
    if (end) {
        // The whole file: counted as the pass counts it.
        avcodec_send_packet(m_dec, nullptr);
        takeFrames();
        if (m_width <= 0 || m_height <= 0)
            return false;
        WholeFileRead();
        return true;
    }
    if (!sound(headPictures))
        return false;
    const std::int64_t firstIdx = headPictures.front().idx;

    // The end: a decode from a GOP or two before it gives the last picture
    // a decode from the start gives.
    const std::int64_t fileSize = avio_size(m_fmt->pb);
    // (A picture the parser put together from pieces has no position.)
    std::int64_t headEnd = -1;
    for (const PacketInfo& p : m_pkts)
        if (p.pos >= 0)
            headEnd = p.pos + p.size;
    std::int64_t bytesPerGop = std::max<std::int64_t>(1, headEnd);
    if (fileSize <= 0 || headEnd <= 0)
        return false;
    // Where the last GOPs start, read back from the end without decoding;
    // the decode starts at the GOP before the last, so the last is whole.
    std::int64_t tailFrom = headEnd;
    std::vector<std::int64_t> gopAt;
    for (std::int64_t back = std::max<std::int64_t>(4096, bytesPerGop);; back *= 2) {
        tailFrom = std::max(headEnd, fileSize - back);
        if (av_seek_frame(m_fmt, -1, tailFrom, AVSEEK_FLAG_BYTE) < 0)
            return false;
        // A GOP's place is that of the last packet with a position at or
        // before its header's (a picture the parser put together from
        // pieces has none); a decode from there skips to the header.
        gopAt.clear();
        std::int64_t tc = -1, known = tailFrom;
        for (; av_read_frame(m_fmt, m_pkt) >= 0; av_packet_unref(m_pkt)) {
            if (m_pkt->stream_index != m_videoStream)
                continue;
            if (m_pkt->pos >= 0)
                known = m_pkt->pos;
            if (ReadStamp(m_pkt, fps, false, &tc).gop)
                gopAt.push_back(known);
        }
        av_packet_unref(m_pkt);
        if (gopAt.size() >= 3 || tailFrom == headEnd)
            break;
    }
    if (gopAt.size() >= 3 && gopAt[gopAt.size() - 2] > gopAt[gopAt.size() - 3] && gopAt[gopAt.size() - 3] >= 0)
        bytesPerGop = std::min(bytesPerGop, gopAt[gopAt.size() - 2] - gopAt[gopAt.size() - 3]);
    Window tail;
    if (gopAt.size() >= 2 && gopAt[gopAt.size() - 2] >= 0 &&
        av_seek_frame(m_fmt, -1, gopAt[gopAt.size() - 2], AVSEEK_FLAG_BYTE) >= 0)
        DecodeWindow(m_fmt, m_dec, m_videoStream, m_pkt, m_frame, fps, true, 0, INT32_MAX, &tail);
    if (tail.pictures.empty()) {
        tail = Window();
        if (av_seek_frame(m_fmt, -1, tailFrom, AVSEEK_FLAG_BYTE) < 0)
            return false;
        DecodeWindow(m_fmt, m_dec, m_videoStream, m_pkt, m_frame, fps, true, 0, INT32_MAX, &tail);
    }
    if (!sound(tail.pictures, true))
        return false;
    // Every picture up to the first of the end's, and those of the end.
    const std::int64_t count = tail.pictures.front().idx - firstIdx + static_cast<std::int64_t>(tail.pictures.size());
    if (count < static_cast<std::int64_t>(m_pktOfDisp.size()) || count > INT32_MAX)
        return false;

    // A few places between, read without decoding: each further on than
    // the one before and short of the end (two files joined end to end
    // have their numbers and stamps on one line at both ends), its pictures
    // numbered in turn, on the same line of time stamps. A file too short
    // for them is counted by the pass, which takes no longer than these.
    const int kProbes = 2;
    if (tailFrom - headEnd <= 2 * (kProbes + 1) * bytesPerGop)
        return false;
    std::int64_t last = headPictures.front().idx;
    for (int k = 1; k <= kProbes; ++k) {
        Window probe;
        const std::int64_t at = headEnd + (tailFrom - headEnd) * k / (kProbes + 1);
        if (av_seek_frame(m_fmt, -1, at, AVSEEK_FLAG_BYTE) < 0)
            return false;
        DecodeWindow(m_fmt, nullptr, m_videoStream, m_pkt, m_frame, fps, true, 3, kMaxPackets, &probe);
        if (probe.headers < 3 || !sound(probe.pictures) || probe.pictures.front().idx <= last ||
            probe.pictures.back().idx >= tail.pictures.back().idx)
            return false;
        last = probe.pictures.front().idx;
    }

    m_growing = true;
    m_byteStart = true;
    m_stampCount = static_cast<int>(count);
    m_sessionLearns = false;
    // The first frame is decoded from packet 0, by position.
    m_decoding = false;
    m_draining = false;
    m_havePending = false;
    m_lastDisp = -1;
    m_readPkt = 0;
    return true;
}

// Packets not read yet are learnt by a decode that gives their pictures as
// a decode from the start does: one started at a key frame a whole region
// before the first picture that has not come out. Pictures come out at the
// latest a region after their packet; a picture that never came out (a B
// picture without its reference) is looked for no further back.
int MovieDecoder::LearnStart(int* floor) const
{
    const int read = static_cast<int>(m_pkts.size());
    if (floor)
        *floor = 0;
    if (read == 0 || m_keys.empty())
        return 0;
    auto keyBefore = [this](int packet) {
        auto it = std::upper_bound(m_keys.begin(), m_keys.end(), packet);
        return it == m_keys.begin() ? 0 : *(it - 1);
    };
    const int lastKey = keyBefore(read - 1);
    const int from = lastKey > 0 ? keyBefore(lastKey - 1) : 0;
    int open = read;
    for (int n = from; n < read; ++n)
        if (m_pkts[n].disp < 0) {
            open = n;
            break;
        }
    const int key = keyBefore(open == read ? read - 1 : open);
    // Packets before `key` that gave no picture give none in this decode
    // either: a restart may give what the decode from the start dropped.
    if (floor)
        *floor = key;
    return key > 0 ? keyBefore(key - 1) : 0;
}

// The order is learnt as in the AVI layer: every key frame is taken as a
// cut (every picture coded before it is shown before every picture coded
// from it on), so the packets from one key frame to the next (a region)
// hold the display indexes of the same numbers, and the m-th of its
// pictures to come out is display index (key packet + m). A decode started
// at a key frame sees every later region from its first picture. A region
// whose pictures come out of turn, short or twice turns to the whole-stream
// pass.

int MovieDecoder::RegionOf(int packet) const
{
    return static_cast<int>(std::upper_bound(m_regionStart.begin(), m_regionStart.end(), packet) -
                            m_regionStart.begin()) - 1;
}

int MovieDecoder::RegionSize(int region) const
{
    const size_t next = static_cast<size_t>(region) + 1;
    return (next < m_regionStart.size() ? m_regionStart[next] : static_cast<int>(m_pkts.size())) -
           m_regionStart[static_cast<size_t>(region)];
}

void MovieDecoder::StartSession(int from)
{
    m_sessionFrom = from;
    m_sessionRegion = -1;
    m_sessionSeen = 0;
}

int MovieDecoder::DisplayOf(int n)
{
    if (m_growing && m_pkts[n].disp < 0 && m_sessionLearns && n >= m_learnFloor) {
        m_pkts[n].disp = static_cast<int>(m_pktOfDisp.size());
        m_pktOfDisp.push_back(n);
    }
    if (!m_lazy)
        return m_pkts[n].disp;
    const int region = RegionOf(n);
    const int first = FirstSeenRegion();
    if (region < m_sessionRegion) {
        m_orderBroken = true;
        return -1;
    }
    if (region > m_sessionRegion) {
        // What was left behind must be whole: a region of pictures it gave
        // none of, or not all, lost a picture.
        for (int r = std::max(first, m_sessionRegion); r < region; ++r)
            if (r >= 0 && !RegionKnown(r)) {
                m_orderBroken = true;
                return -1;
            }
        m_sessionRegion = region;
        m_sessionSeen = 0;
    }
    // Known regions have nothing to learn (and their pictures may be
    // skipped); regions before the first seen whole are not counted.
    if (RegionKnown(region) || region < first)
        return m_pkts[n].disp;
    if (m_sessionSeen >= RegionSize(region)) {
        m_orderBroken = true;
        return -1;
    }
    const int disp = m_regionStart[static_cast<size_t>(region)] + m_sessionSeen++;
    int& knownPacket = m_pktOfDisp[static_cast<size_t>(disp)];
    if ((m_pkts[n].disp >= 0 && m_pkts[n].disp != disp) || (knownPacket >= 0 && knownPacket != n)) {
        m_orderBroken = true;
        return -1;
    }
    if (m_pkts[n].disp < 0) {
        m_pkts[n].disp = disp;
        knownPacket = n;
        ++m_regionKnown[static_cast<size_t>(region)];
    }
    return disp;
}

bool MovieDecoder::OrderPass()
{
    m_lazy = false;
    m_orderBroken = false;
    for (PacketInfo& p : m_pkts)
        p.disp = -1;
    m_pktOfDisp.clear();
    if (!Reposition(0))
        return false;
    const int count = static_cast<int>(m_pkts.size());
    auto takeFrames = [this, count] {
        while (avcodec_receive_frame(m_dec, m_frame) == 0) {
            const std::int64_t n = m_frame->pts;
            if (n >= 0 && n < count && m_pkts[n].disp < 0) {
                m_pkts[n].disp = static_cast<int>(m_pktOfDisp.size());
                m_pktOfDisp.push_back(static_cast<int>(n));
            }
            av_frame_unref(m_frame);
        }
    };
    m_dec->skip_idct = AVDISCARD_ALL;
    m_dec->skip_frame = AVDISCARD_DEFAULT;
    for (;;) {
        if (!m_havePending) {
            if (m_readPkt >= count || !ReadVideoPacket())
                break;
            ++m_readPkt;
        }
        m_havePending = false;
        m_pkt->pts = m_pkt->dts = m_readPkt - 1;
        avcodec_send_packet(m_dec, m_pkt);
        av_packet_unref(m_pkt);
        takeFrames();
    }
    avcodec_send_packet(m_dec, nullptr);
    takeFrames();
    avcodec_flush_buffers(m_dec);
    m_dec->skip_idct = AVDISCARD_DEFAULT;
    WholeFileRead();
    m_lastDisp = -1;
    return true;
}

STREAM_TIME MovieDecoder::Duration() const
{
    if (HasVideo())
        return static_cast<STREAM_TIME>(FrameCount()) * m_timePerFrame;
    return m_containerDuration * (10000000 / AV_TIME_BASE);
}

int MovieDecoder::StartPacketFor(int target) const
{
    int p = m_pktOfDisp[target];
    if (p < 0) {
        // Not learnt yet: its region is the one of the same numbers, seen
        // whole from the key frame before it.
        const int region = RegionOf(target);
        return region > 0 ? m_regionStart[static_cast<size_t>(region - 1)] : 0;
    }
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), p);
    // it - 1 is the last key frame at or before p. A picture shown at or
    // after that key picture needs nothing before it; one shown before it
    // (a B picture of an open GOP) also needs the previous GOP's last
    // reference: start one key frame further back.
    int keysBefore = static_cast<int>(it - m_keys.begin());
    if (keysBefore < 1)
        return 0;
    const int key = m_keys[keysBefore - 1];
    if (m_pkts[key].disp >= 0 && target >= m_pkts[key].disp)
        return key;
    if (keysBefore < 2)
        return 0;
    return m_keys[keysBefore - 2];
}

bool MovieDecoder::Reposition(int start)
{
    avcodec_flush_buffers(m_dec);
    m_draining = false;
    m_havePending = false;
    m_lastDisp = -1;
    m_decoding = false;
    StartSession(start);
    int floor = 0;
    m_sessionLearns = m_growing && start <= LearnStart(&floor);
    m_learnFloor = start == 0 ? 0 : floor;
    m_sawEnd = false;

    const PacketInfo& want = m_pkts[start];
    // The demuxer resynchronises at or after a byte position, and the first
    // packet it gives there may be a piece of a picture; so it is put two
    // packets earlier, where it is back in step by the packet wanted, which
    // is recognised by its position and size. Else the slow way below.
    int from = std::max(0, start - 2);
    while (from > 0 && m_pkts[from].pos < 0)
        --from;
    // The start of the file is sought by time: a loop back to the first
    // frame reopened the file, and probing its streams again cost more than
    // a GOP's decoding; a byte seek there left the AVI demuxer hunting for
    // chunks byte by byte for the rest of the pass.
    bool sought = false;
    if (want.pos >= 0 && start == 0 && m_byteStart) {
        // MPEG streams resynchronise at once; a seek in time would read
        // time stamps across the file to find its start.
        sought = av_seek_frame(m_fmt, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    } else if (want.pos >= 0 && start == 0) {
        const std::int64_t first = m_fmt->start_time != AV_NOPTS_VALUE ? m_fmt->start_time : 0;
        sought = av_seek_frame(m_fmt, -1, first, AVSEEK_FLAG_BACKWARD) >= 0;
    } else if (want.pos >= 0 && m_pkts[from].pos >= 0 && !(m_fmt->iformat->flags & AVFMT_NO_BYTE_SEEK)) {
        sought = av_seek_frame(m_fmt, -1, m_pkts[from].pos, AVSEEK_FLAG_BYTE) >= 0;
    }
    auto arrived = [&] {
        for (int tries = 0; tries < 64 && ReadVideoPacket(); ++tries) {
            if (m_pkt->pos == want.pos && m_pkt->size == want.size) {
                m_readPkt = start + 1;
                m_havePending = true;
                m_decoding = true;
                return true;
            }
            if (m_pkt->pos > want.pos)
                break;
        }
        return false;
    };
    if (sought && arrived())
        return true;
    // Packets from the container's index have its time stamp: demuxers
    // that cannot seek by bytes (MP4) seek there, to the key frame itself.
    const AVIndexEntry* entry = m_indexed ? avformat_index_get_entry(m_fmt->streams[m_videoStream], start) : nullptr;
    if (entry && av_seek_frame(m_fmt, m_videoStream, entry->timestamp, AVSEEK_FLAG_BACKWARD) >= 0 && arrived())
        return true;
    // From the top: reopen and skip packets without decoding them.
    avformat_close_input(&m_fmt);
    if (!OpenInput())
        return false;
    for (int i = 0; i <= start; ++i) {
        if (!ReadVideoPacket())
            return false;
    }
    m_readPkt = start + 1;
    m_havePending = true;
    m_decoding = true;
    return true;
}

bool MovieDecoder::DecodeFrame(int target, int from)
{
    if (m_growing && target >= static_cast<int>(m_pktOfDisp.size())) {
        // Not learnt yet. Far ahead, the packets up to a little before it
        // are learnt without reconstructing pictures (as fast as the
        // counting pass), and the frame is then decoded from a key frame
        // near it.
        const int kNear = 64;
        const bool onward = m_decoding && m_sessionLearns && target > m_lastDisp;
        if (!m_skimming && target - static_cast<int>(m_pktOfDisp.size()) > kNear &&
            !(onward && target - m_lastDisp <= kNear)) {
            m_skimming = true;
            m_dec->skip_idct = AVDISCARD_ALL;
            const bool learnt = DecodeFrame(target - kNear);
            m_dec->skip_idct = AVDISCARD_DEFAULT;
            m_skimming = false;
            av_frame_unref(m_frame);
            m_decoding = false;
            return learnt && target < FrameCount() && DecodeFrame(target);
        }
        if (!onward && !Reposition(LearnStart()))
            return false;
    } else {
        int start = from >= 0 ? from : StartPacketFor(target);
        // Reading on is right when the start packet is still to come: for
        // intra-only streams (raw, MJPEG) it is the next packet every
        // frame, and a seek per frame cost many times the decoding. A frame
        // whose order is not learnt yet must lie in a region this decode
        // sees whole.
        bool reachable = true;
        if (m_lazy && m_pktOfDisp[target] < 0) {
            const int region = RegionOf(target);
            reachable = region >= FirstSeenRegion() && region >= m_sessionRegion;
        }
        bool ahead = m_decoding && target > m_lastDisp && start <= m_readPkt && reachable;
        if (!ahead && !Reposition(start))
            return false;
    }
    for (;;) {
        int r = avcodec_receive_frame(m_dec, m_frame);
        if (r == 0) {
            std::int64_t n = m_frame->pts;
            int d = n >= 0 && n < static_cast<std::int64_t>(m_pkts.size()) ? DisplayOf(static_cast<int>(n)) : -1;
            if (m_orderBroken) {
                av_frame_unref(m_frame);
                // From the start: the key flags that misled the order may
                // not be places to start from either.
                return OrderPass() && target < FrameCount() && DecodeFrame(target, 0);
            }
            if (d < 0 || d <= m_lastDisp) {
                av_frame_unref(m_frame);
                continue;
            }
            m_lastDisp = d;
            if (d >= target)
                return d == target;
            av_frame_unref(m_frame);
            continue;
        }
        if (r == AVERROR_EOF || r != AVERROR(EAGAIN) || m_draining) {
            // A decode that learnt every packet to the end of the file has
            // counted it.
            if (r == AVERROR_EOF && m_growing && m_sessionLearns && m_sawEnd)
                m_growing = false;
            m_decoding = false;
            return false;
        }
        if (!m_havePending) {
            bool got = false;
            if (m_readPkt < static_cast<int>(m_pkts.size())) {
                got = ReadVideoPacket();
            } else if (m_growing && m_sessionLearns) {
                got = ReadVideoPacket();
                if (got) {
                    const bool key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
                    if (key)
                        m_keys.push_back(static_cast<int>(m_pkts.size()));
                    m_pkts.push_back({m_pkt->pos, m_pkt->size, key, -1});
                } else {
                    m_sawEnd = true;
                }
            }
            if (!got) {
                m_draining = true;
                avcodec_send_packet(m_dec, nullptr);
                continue;
            }
            ++m_readPkt;
        }
        m_havePending = false;
        const int sent = m_readPkt - 1;
        m_pkt->pts = sent;
        m_pkt->dts = sent;
        // A picture shown before the target is never handed out: when no
        // other picture refers to it either, it need not be decoded.
        // While a region's order is learnt, each of its pictures is counted.
        const bool skippable = m_pkts[sent].disp >= 0 && m_pkts[sent].disp < target &&
                               (!m_lazy || RegionKnown(RegionOf(sent)));
        m_dec->skip_frame = skippable ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        avcodec_send_packet(m_dec, m_pkt);
        av_packet_unref(m_pkt);
    }
}

bool MovieDecoder::PrepareScaler(int w, int h)
{
    const auto fmt = static_cast<AVPixelFormat>(m_frame->format);
    // Read as plain ints: a damaged stream can put any number into these
    // enum fields, and loading an out-of-range enum is undefined.
    int space, range;
    std::memcpy(&space, &m_frame->colorspace, sizeof space);
    std::memcpy(&range, &m_frame->color_range, sizeof range);
    if (space < 0 || space >= AVCOL_SPC_NB)
        space = SWS_CS_DEFAULT;
    const ScalerKey key{m_frame->width, m_frame->height, static_cast<int>(fmt), w, h, space, range};
    if (m_sws && key == m_swsKey)
        return true;
    sws_freeContext(m_sws);
    m_sws = sws_alloc_context();
    if (!m_sws)
        return false;
    av_opt_set_int(m_sws, "srcw", key.srcW, 0);
    av_opt_set_int(m_sws, "srch", key.srcH, 0);
    av_opt_set_int(m_sws, "src_format", fmt, 0);
    av_opt_set_int(m_sws, "dstw", w, 0);
    av_opt_set_int(m_sws, "dsth", h, 0);
    av_opt_set_int(m_sws, "dst_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(m_sws, "sws_flags", kSwsFlags, 0);
    if (sws_init_context(m_sws, nullptr, nullptr) < 0) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
        return false;
    }
    // The frame's own matrix and range, as ffmpeg's scale filter takes them.
    int *invTable, *table, srcFull, dstFull, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(m_sws, &invTable, &srcFull, &table, &dstFull, &brightness, &contrast, &saturation) >= 0) {
        const int full = range == AVCOL_RANGE_JPEG ? 1 : range == AVCOL_RANGE_MPEG ? 0 : srcFull;
        sws_setColorspaceDetails(m_sws, sws_getCoefficients(space), full, table, dstFull, brightness, contrast,
                                 saturation);
    }
    m_swsKey = key;
    return true;
}

bool MovieDecoder::Convert(BYTE* dst, int pitch, int w, int h)
{
    if (!PrepareScaler(w, h))
        return false;
    // Straight into the surface's rows.
    std::uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {pitch, 0, 0, 0};
    return sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides) > 0;
}

HRESULT MovieDecoder::RenderNext(BYTE* dst, int pitch, int w, int h)
{
    if (!HasVideo())
        return E_FAIL;
    if (m_next < 0)
        m_next = 0;
    if (m_next >= FrameCount())
        return MS_S_ENDOFSTREAM;
    if (!DecodeFrame(m_next)) {
        av_frame_unref(m_frame);
        m_decoding = false;
        // The end, learnt before the count from time codes said.
        return m_next >= FrameCount() ? MS_S_ENDOFSTREAM : E_FAIL;
    }
    const bool converted = Convert(dst, pitch, w, h);
    av_frame_unref(m_frame);
    if (!converted)
        return E_FAIL;
    ++m_next;
    return S_OK;
}

} // namespace qndshow
