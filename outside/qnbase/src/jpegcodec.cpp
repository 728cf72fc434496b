// JPEG reading and writing through libjpeg-turbo. libjpeg reports fatal
// errors by calling error_exit, which must not return: we longjmp back to
// the entry point, and nothing with a destructor lives between the two.
#include "dibcodec.h"
#include "dibpixels.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace qnbase::detail {

namespace {

// A file that needs more scans than this is a decoding-time bomb, not a photo
// (progressive files from real encoders use about ten).
constexpr int kMaxScans = 256;

// base must stay the first member, because the callbacks cast cinfo->err, which points at it, back
// to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted before jumping, since the jump leaves libjpeg and the caller reads only
// message.
[[noreturn]] void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings mean damaged data (a cut-off file, a corrupt segment); libjpeg
// would carry on and invent pixels, so a warning fails the load instead.
void OnMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes -1 for warnings and 0 or more for trace messages, which are ignored.
    if (level < 0)
        OnError(cinfo);
}

void OnProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        // libjpeg calls this repeatedly as it works; the message is written here because no
        // libjpeg message describes this failure.
        if (d->input_scan_number > kMaxScans) {
            auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
            std::longjmp(err->jump, 1);
        }
    }
}

void InitErrors(ErrorManager& err)
{
    // jpeg_std_error fills every handler; only the fatal-exit and message handlers are replaced.
    jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.message[0] = 0;
}

// State that must survive a longjmp lives in this struct, outside the frame
// that calls setjmp, so no volatile juggling is needed.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

bool DecodeInto(DecodeState& s, DibSink& sink, std::string& why)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    // TRUE makes a stream with no image an error, which reaches OnError.
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && cinfo.num_components != 3) {
        why = "unsupported JPEG colour space (" + std::to_string(cinfo.num_components) +
              " components)";
        return false;
    }
    // JCS_EXT_BGR, a libjpeg-turbo extension, writes blue, green, red, the DIB's own byte order,
    // so rows need no reordering.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Fills output_width and output_height before decompression starts, so the size checks below
    // run first.
    jpeg_calc_output_dimensions(&cinfo);
    const std::int64_t width = cinfo.output_width, height = cinfo.output_height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        why = "JPEG size is out of range";
        return false;
    }
    const int bits = grey ? 8 : 24;
    const std::int64_t row = DibRowBytes(width, bits);
    // An 8-bit DIB needs a 256-entry colour table; the 24-bit form has none.
    const std::size_t table = grey ? 256 * sizeof(RGBQUAD) : 0;
    const std::size_t total = sizeof(BITMAPINFOHEADER) + table + std::size_t(row * height);
    // Progressive files keep every coefficient of the image in memory too.
    const std::size_t coefficients =
        jpeg_has_multiple_scans(&cinfo) ? std::size_t(width * height) * cinfo.num_components * 2 : 0;
    // Every limit is checked before jpeg_start_decompress, so an oversized file fails before any
    // decoding work.
    if (total + coefficients > MaxDibBytes() || width * height > kMaxPixels) {
        why = "JPEG of " + std::to_string(width) + "x" + std::to_string(height) +
              " exceeds the image size limit";
        return false;
    }

    jpeg_start_decompress(&cinfo);
    // Header, table and pixels are laid out in one block from the sink, in that order.
    std::uint8_t* out = sink.Allocate(total);
    if (!out) {
        why = "out of memory";
        return false;
    }
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = LONG(width);
    h.biHeight = LONG(height);
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(row * height);
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1) {
        // Density unit 1 is dots per inch; ×10000/254 converts to per metre, e.g. 72 gives 2834.
        h.biXPelsPerMeter = LONG(cinfo.X_density * 10000 / 254);
        h.biYPelsPerMeter = LONG(cinfo.Y_density * 10000 / 254);
    }
    std::memcpy(out, &h, sizeof h);
    auto* quads = reinterpret_cast<RGBQUAD*>(out + sizeof h);
    // Grey ramp: entry i is (i, i, i), so each decoded sample byte is its own palette index.
    for (std::size_t i = 0; i < table / sizeof(RGBQUAD); ++i)
        quads[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    std::uint8_t* bits0 = out + sizeof h + table;
    const std::int64_t used = width * (bits / 8);
    // Clears each row's bytes past the pixel data, which jpeg_read_scanlines never writes.
    for (std::int64_t y = 0; y < height; ++y)
        std::memset(bits0 + y * row + used, 0, std::size_t(row - used));

    // The DIB is bottom-up: scanline k of the file is DIB row height-1-k.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION n = 0;
        // Up to 16 row pointers per call, each flipped; e.g. with height 100, scanline 0 goes to
        // DIB row 99.
        for (; n < 16 && cinfo.output_scanline + n < cinfo.output_height; ++n)
            rows[n] = bits0 + (height - 1 - (cinfo.output_scanline + n)) * row;
        // A call that returns no rows is treated as truncated data; otherwise the loop would never
        // advance.
        if (jpeg_read_scanlines(&cinfo, rows, n) == 0) {
            why = "JPEG data ends early";
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size)
{
    // Three bytes: the start-of-image marker FF D8 and the FF that begins the next marker.
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DibSink& sink, std::string& why)
{
    if (!LooksLikeJpeg(data, size)) {
        why = "not a JPEG file";
        return false;
    }
    // Kept on the heap so that everything libjpeg touches stays valid across the longjmp.
    auto s = std::make_unique<DecodeState>();
    InitErrors(s->err);
    s->cinfo.err = &s->err.base;
    s->progress.progress_monitor = OnProgress;
    // Nonzero only when OnError or OnProgress jumps back; the libjpeg state is then destroyed, and
    // only message is kept.
    if (setjmp(s->err.jump)) {
        why = std::string("JPEG error: ") + s->err.message;
        jpeg_destroy_decompress(&s->cinfo);
        return false;
    }
    // jpeg_create_decompress clears the struct except err, so err is set before it and progress
    // only after.
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    bool ok = DecodeInto(*s, sink, why);
    jpeg_destroy_decompress(&s->cinfo);
    return ok;
}

namespace {

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    std::vector<std::uint8_t> line;
};

} // namespace

bool EncodeJpeg(const std::uint8_t* dib, std::size_t dibBytes, int quality,
                std::vector<std::uint8_t>& out, std::string& why)
{
    DibPixels px;
    if (!px.Attach(reinterpret_cast<BITMAPINFOHEADER*>(const_cast<std::uint8_t*>(dib)), dibBytes)) {
        why = "image cannot be read pixel by pixel";
        return false;
    }
    // line holds one row of R, G, B bytes and is reused for every scanline.
    auto s = std::make_unique<EncodeState>();
    s->line.resize(std::size_t(px.Width()) * 3);
    InitErrors(s->err);
    s->cinfo.err = &s->err.base;
    if (setjmp(s->err.jump)) {
        why = std::string("JPEG error: ") + s->err.message;
        jpeg_destroy_compress(&s->cinfo);
        std::free(s->buffer);
        return false;
    }
    jpeg_create_compress(&s->cinfo);
    // libjpeg-turbo allocates and grows buffer with malloc as it writes, hence std::free on both
    // exits.
    jpeg_mem_dest(&s->cinfo, &s->buffer, &s->bufferSize);
    s->cinfo.image_width = JDIMENSION(px.Width());
    s->cinfo.image_height = JDIMENSION(px.Height());
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that must be set before it.
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        // next_scanline counts from the top, and Get's y is the displayed top row, so bottom-up
        // DIBs come out upright.
        const int y = int(s->cinfo.next_scanline);
        for (int x = 0; x < px.Width(); ++x) {
            const DWORD c = px.Get(x, y);
            // Get returns 0x00BBGGRR, so the low byte is red, matching the JCS_RGB order.
            s->line[3 * x + 0] = std::uint8_t(c);
            s->line[3 * x + 1] = std::uint8_t(c >> 8);
            s->line[3 * x + 2] = std::uint8_t(c >> 16);
        }
        JSAMPROW row = s->line.data();
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    // Copied out before the libjpeg buffer is freed.
    out.assign(s->buffer, s->buffer + s->bufferSize);
    jpeg_destroy_compress(&s->cinfo);
    std::free(s->buffer);
    return true;
}

} // namespace qnbase::detail
