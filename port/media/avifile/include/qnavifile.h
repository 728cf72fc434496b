// qnavifile: the AVI file-reading calls the AVI sources make (open a file,
// its info, its streams, decompressed frames), on our own RIFF parser, with
// libavcodec for compressed video. Only what those sources call is
// declared; error codes and flags have this layer's own values.
//
// Threads: the calls may be made from any thread; one file, its streams and
// their frame decoders are used by one thread at a time (the sources open
// on the GUI thread and read on their own thread). Handles are counted:
// a stream holds its file and a frame decoder its stream, so any order of
// release is safe.
//
// Samples are numbered as the file indexes its video chunks, from the
// stream's dwStart: a zero-length chunk is a dropped frame that repeats the
// previous one, and a frame of a compressed stream is the i-th picture in
// display order. A frame is a packed DIB (header, colour table, bits),
// always bottom-up, owned by the decoder and valid until its next call.
#pragma once

#include "qnwin.h"

#include <cstddef>
#include <cstdint>

#define QN_AVIFILE_API __attribute__((visibility("default")))

#ifndef QN_HRESULT_DEFINED
#define QN_HRESULT_DEFINED
typedef LONG HRESULT;
#endif
typedef DWORD FOURCC;

#define mmioFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define streamtypeMIDI mmioFOURCC('m', 'i', 'd', 's')
#define streamtypeTEXT mmioFOURCC('t', 'x', 't', 's')

// Open modes (the share flags are advisory: the file is only ever read).
#ifndef OF_READ
#define OF_READ 0x0000
#endif
#ifndef OF_SHARE_DENY_WRITE
#define OF_SHARE_DENY_WRITE 0x0020
#endif

// Results. AVIERR_OK is 0; every failure is negative.
#define AVIERR_OK ((HRESULT)0)
#define AVIERR_UNSUPPORTED ((HRESULT)0x80044065)
#define AVIERR_BADFORMAT ((HRESULT)0x80044066)
#define AVIERR_MEMORY ((HRESULT)0x80044067)
#define AVIERR_INTERNAL ((HRESULT)0x80044068)
#define AVIERR_BADFLAGS ((HRESULT)0x80044069)
#define AVIERR_BADPARAM ((HRESULT)0x8004406A)
#define AVIERR_BADSIZE ((HRESULT)0x8004406B)
#define AVIERR_BADHANDLE ((HRESULT)0x8004406C)
#define AVIERR_FILEREAD ((HRESULT)0x8004406D)
#define AVIERR_FILEWRITE ((HRESULT)0x8004406E)
#define AVIERR_FILEOPEN ((HRESULT)0x8004406F)
#define AVIERR_COMPRESSOR ((HRESULT)0x80044070)
#define AVIERR_NOCOMPRESSOR ((HRESULT)0x80044071)
#define AVIERR_READONLY ((HRESULT)0x80044072)
#define AVIERR_NODATA ((HRESULT)0x80044073)
#define AVIERR_BUFFERTOOSMALL ((HRESULT)0x80044074)
#define AVIERR_CANTCOMPRESS ((HRESULT)0x80044075)
#define AVIERR_USERABORT ((HRESULT)0x800440C6)
#define AVIERR_ERROR ((HRESULT)0x800440C7)

// AVIFILEINFO dwFlags and dwCaps.
#define AVIFILEINFO_HASINDEX 0x00000010
#define AVIFILEINFO_MUSTUSEINDEX 0x00000020
#define AVIFILEINFO_ISINTERLEAVED 0x00000100
#define AVIFILECAPS_CANREAD 0x00000001
#define AVIFILECAPS_ALLKEYFRAMES 0x00000010

// AVIStreamGetFrameOpen: the best format for display (24-bit RGB here).
#define AVIGETFRAMEF_BESTDISPLAYFMT ((LPBITMAPINFOHEADER)1)

typedef struct _AVIFILEINFO {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    char szFileType[64];
} AVIFILEINFO, *LPAVIFILEINFO;
static_assert(sizeof(AVIFILEINFO) == 108, "AVIFILEINFO is 108 bytes");

typedef struct _AVISTREAMINFO {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
} AVISTREAMINFO, *LPAVISTREAMINFO;
static_assert(sizeof(AVISTREAMINFO) == 140, "AVISTREAMINFO is 140 bytes");

struct QnAviFile;
struct QnAviStream;
struct QnAviGetFrame;
typedef QnAviFile* PAVIFILE;
typedef QnAviStream* PAVISTREAM;
typedef QnAviGetFrame* PGETFRAME;

// A process-wide count; nothing else to set up.
QN_AVIFILE_API void AVIFileInit();
QN_AVIFILE_API void AVIFileExit();

// Reads the file's headers and index. A path with backslashes is taken
// with '/'. `handler` must be NULL (the built-in reader). AVIERR_FILEOPEN
// when the file cannot be opened (errno says why; ENODEV or EISDIR: a pipe,
// device, socket or folder, refused without blocking), AVIERR_FILEREAD when
// it is not an AVI file or its headers are damaged beyond use.
QN_AVIFILE_API HRESULT AVIFileOpen(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler);
// Returns the count left; the file closes when no stream holds it either.
QN_AVIFILE_API ULONG AVIFileRelease(PAVIFILE file);
// Copies at most `size` bytes of the info block.
QN_AVIFILE_API HRESULT AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size);
// The `index`-th stream of type `type` (0 = any type). AVIERR_NODATA when
// there is none.
QN_AVIFILE_API HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index);

// First sample number (dwStart) and the number of samples, -1 on a bad
// handle.
QN_AVIFILE_API LONG AVIStreamStart(PAVISTREAM stream);
QN_AVIFILE_API LONG AVIStreamLength(PAVISTREAM stream);
QN_AVIFILE_API HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size);
QN_AVIFILE_API ULONG AVIStreamRelease(PAVISTREAM stream);

// A frame decoder for a video stream. `wanted`: a BI_RGB 24- or 32-bit
// header of the stream's decoded size, AVIGETFRAMEF_BESTDISPLAYFMT (24-bit)
// or NULL (the stream's own layout when uncompressed, else 24-bit). Any
// other request, or a stream that cannot be decoded, gives NULL.
QN_AVIFILE_API PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
// The packed DIB of sample `pos` (dwStart-based), or NULL when out of range
// or undecodable. Valid until the next call on this decoder.
QN_AVIFILE_API LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG pos);
QN_AVIFILE_API HRESULT AVIStreamGetFrameClose(PGETFRAME frames);

// This layer's own, for readers that keep each frame in a block of their
// own: the header of every frame the decoder gives (size, depth, rows
// bottom-up and 4-byte aligned), NULL for decoders whose frames carry a
// colour table. Valid as long as the decoder.
QN_AVIFILE_API const BITMAPINFOHEADER* QnAviStreamFrameFormat(PGETFRAME frames);
// The pixels of sample `pos` written straight into the caller's rows at
// `bits` (`bytes` long, at least the format's biSizeImage), the bytes
// AVIStreamGetFrame would give, without passing through the decoder's own
// frame: raw rows are read from the file into them. Each row's padding is
// not written. FALSE where AVIStreamGetFrame gives NULL, for decoders
// without a format above and for a buffer too short.
QN_AVIFILE_API BOOL QnAviStreamGetFrameInto(PGETFRAME frames, LONG pos, void* bits, std::size_t bytes);

// Test hooks.
// The file is read from memory that the caller keeps alive until the file
// is released (fuzzing without a file system).
QN_AVIFILE_API HRESULT QnAviFileOpenMemory(PAVIFILE* file, const void* data, std::size_t size);
// The next `count` calls of AVIStreamGetFrameOpen return NULL, as a
// decompressor refusing every format would.
QN_AVIFILE_API void QnAviRefuseNextFrameOpens(int count);
// Files, streams and frame decoders not yet released.
QN_AVIFILE_API int QnAviLiveObjects();
