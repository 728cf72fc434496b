// MovieDecoder: one open movie file, its counted video frames and the
// decoder that renders frame i on request.
//
// Every video packet in file order has its position, size, key flag and
// the display index of the picture it carries (each packet goes in with its
// own number as time stamp, which the decoder hands back on the picture).
// Display index i is the i-th picture the decoder gives out, so the count is
// exactly what a sequential decode gives. Containers whose index lists
// every packet (AVI, MP4) give the packets at open and the display indexes
// are learnt as pictures come out. MPEG-1/2 program and elementary streams
// are counted from the GOP time codes of their first and last pictures
// when those (and the program stream's time stamps) are sound, and their
// packets are learnt as they are read; otherwise, and for other files,
// Open decodes the whole video stream once.
//
// Frame i is decoded sequentially when it lies ahead of the decoder within
// two key frames; otherwise the decoder restarts at the key frame before
// the one that precedes i's packet, so the B pictures of an open GOP around
// i have both their references, and pictures before i are dropped.
//
// Threads: one thread at a time (the multimedia stream serialises).
#pragma once

#include "qndshow.h"

#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qndshow {

class MovieDecoder {
public:
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Null when libavformat cannot open the file or it has no stream.
    // countVideo false skips the counting pass (the video is then unusable).
    static std::unique_ptr<MovieDecoder> Open(const std::string& path, bool countVideo);

    bool HasVideo() const { return m_videoStream >= 0 && m_dec != nullptr; }
    bool HasAudio() const { return m_audioStream >= 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 100-ns units; 0 when the stream gives no frame rate.
    STREAM_TIME TimePerFrame() const { return m_timePerFrame; }
    int FrameCount() const { return m_growing ? m_stampCount : static_cast<int>(m_pktOfDisp.size()); }
    // The counted duration when the video was counted, else the container's.
    STREAM_TIME Duration() const;
    int AudioRate() const { return m_audioRate; }
    int AudioChannels() const { return m_audioChannels; }

    // Which frame the next RenderNext gives.
    void SetNext(int frame) { m_next = frame; }
    int Next() const { return m_next; }
    // Frame Next() into 32-bit BGR0 rows at dst (pitch bytes apart), scaled
    // to w x h when the video has another size; then Next() + 1.
    // MS_S_ENDOFSTREAM past the end (dst untouched); E_FAIL when the frame
    // cannot be decoded.
    HRESULT RenderNext(BYTE* dst, int pitch, int w, int h);

private:
    // 16 bytes: an hour-long movie has 90,000 of them, and each page of
    // them faults in when it is first written.
    struct PacketInfo {
        std::int64_t pos;
        int size : 31;
        bool key : 1;
        int disp; // display index of its picture, -1 when it gave none
    };

    MovieDecoder() = default;
    bool OpenInput();
    bool OpenDecoder();
    void CloseInput();
    bool CountFrames();
    bool NoteShown();
    void WholeFileRead();
    // The packets from the container's index, when it lists every packet of
    // the video stream (AVI, MP4/MOV): no pass over the file at open; the
    // display order is learnt as pictures come out (below). False leaves
    // everything for CountFrames.
    bool IndexFrames();
    // MPEG-1/2 program and elementary streams: the count from the time codes
    // of the first and the last pictures a decode gives (the program
    // stream's time stamps agreeing), checked at a few places between;
    // packets are then learnt as they are read. False leaves the file at
    // its start for CountFrames, or m_fmt null when it cannot be reopened.
    bool StampFrames();
    bool StampCount();
    // The packet a decode that learns packets not read yet starts at.
    // floor: packets before it that gave no picture are not learnt by it.
    int LearnStart(int* floor = nullptr) const;
    // The display order learnt a GOP at a time: the display index of the
    // picture of packet n, -1 when not known; sets m_orderBroken when the
    // stream is not cut at its key frames.
    int DisplayOf(int n);
    int RegionOf(int packet) const;
    int RegionSize(int region) const;
    bool RegionKnown(int region) const { return m_regionKnown[region] == RegionSize(region); }
    int FirstSeenRegion() const { return m_sessionFrom == 0 ? 0 : RegionOf(m_sessionFrom) + 1; }
    void StartSession(int from);
    // The whole-stream pass CountFrames makes, over the indexed packets:
    // the order of every picture, when the learnt one cannot hold.
    bool OrderPass();
    // Reads the next packet of the video stream into m_pkt; false at the end.
    bool ReadVideoPacket();
    // Restarts decoding so that packet `start` is the next one sent.
    bool Reposition(int start);
    // The decoded picture of frame `target` in m_frame, or false; decoding
    // starts at packet `from` when it is given.
    bool DecodeFrame(int target, int from = -1);
    int StartPacketFor(int target) const;
    // The scaler for the decoded picture in m_frame to w x h BGR0, made
    // again only when the picture's size, format, matrix or range changes.
    bool PrepareScaler(int w, int h);
    // m_frame into the surface rows at dst.
    bool Convert(BYTE* dst, int pitch, int w, int h);

    struct ScalerKey {
        int srcW = 0, srcH = 0, format = -1, dstW = 0, dstH = 0, space = -1, range = -1;
        bool operator==(const ScalerKey&) const = default;
    };

    std::string m_path;
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_dec = nullptr;
    AVPacket* m_pkt = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    ScalerKey m_swsKey;
    int m_videoStream = -1;
    int m_audioStream = -1;
    int m_width = 0;
    int m_height = 0;
    STREAM_TIME m_timePerFrame = 0;
    int m_audioRate = 0;
    int m_audioChannels = 0;
    std::int64_t m_containerDuration = 0; // AV_TIME_BASE units

    std::vector<PacketInfo> m_pkts;
    std::vector<int> m_pktOfDisp;
    std::vector<int> m_keys;

    int m_next = 0;         // frame the next RenderNext gives
    bool m_decoding = false; // the decoder holds a sequential state
    int m_readPkt = 0;      // index of the next video packet read
    int m_lastDisp = -1;    // last picture the decoder gave out
    bool m_draining = false;
    bool m_havePending = false; // m_pkt holds packet m_readPkt - 1, not yet sent

    bool m_indexed = false;          // m_pkts are the container's index entries
    bool m_lazy = false;             // display order learnt as pictures come out
    bool m_orderBroken = false;
    std::vector<int> m_regionStart;  // packet of each key frame
    std::vector<int> m_regionKnown;  // display indexes known in each region
    int m_sessionFrom = 0;           // packet the decoder started at
    int m_sessionRegion = -1;        // region of the last picture it gave
    int m_sessionSeen = 0;           // pictures of that region it gave

    bool m_growing = false;          // packets learnt as read, count from time codes
    int m_stampCount = 0;
    bool m_byteStart = false;        // the start is sought by its byte position
    bool m_sessionLearns = false;    // the decoder's session learns new packets
    int m_learnFloor = 0;            // ... of packets from this one on
    bool m_sawEnd = false;           // ... and has read to the end of the file
    bool m_skimming = false;         // learning far ahead, pictures not reconstructed
    int m_rateNum = 0, m_rateDen = 0; // the stream's frame rate
};

} // namespace qndshow
