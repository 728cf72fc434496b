/*
 * Maps a LOGFONT onto a Liberation Serif, Sans or Mono file, loads it with FreeType, derives
 * GDI-style TEXTMETRIC values, and then measures and draws byte strings. Get caches FreeType faces
 * per file and shared fonts per file, pixel size and requested height. Each call returns a new
 * object that carries the request's style and reaches the cached font's glyph store through
 * shared_. A glyph is rendered on first use into a 1-bit bitmap, which gives advances and
 * monochrome drawing, and a coverage bitmap for smoothed drawing. Render combines a string's
 * glyphs into one mask of each kind, and every FreeType call and glyph-cache access happens under
 * FtLock.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <tuple>

namespace qn::gdi {

namespace {

// A glyph's box relative to the pen on the baseline, and its pixels.
struct GlyphBitmap {
    int left = 0;
    // The negative of FreeType's bitmap_top, so rows above the baseline have negative y, matching
    // a mask whose top is minus the ascent.
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> px;
};

struct Glyph {
    int advance = 0;       // what text measures, fully hinted
    int smoothAdvance = 0; // where smoothed text puts the next glyph, as Qt spaces it
    GlyphBitmap mono;  // 0 or 1, fully hinted: monochrome surfaces
    GlyphBitmap cover; // coverage 0..255, lightly hinted as Qt draws: colour surfaces
};

// Copies the slot's rendered bitmap; `bits` reads a 1-bit-per-pixel one.
GlyphBitmap TakeBitmap(FT_GlyphSlot s, bool bits)
{
    // Rows are read through pitch, which can exceed the width. In 1-bit mode, pixel x is bit 7 -
    // (x & 7) of byte x >> 3, so x = 10 reads bit 5 of byte 1.
    GlyphBitmap b;
    b.left = s->bitmap_left;
    b.top = -s->bitmap_top;
    b.width = static_cast<int>(s->bitmap.width);
    b.height = static_cast<int>(s->bitmap.rows);
    b.px.resize(static_cast<std::size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
        const unsigned char* row = s->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * s->bitmap.pitch;
        for (int x = 0; x < b.width; ++x)
            b.px[static_cast<std::size_t>(y) * b.width + x] = bits ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
    }
    return b;
}

// Everything FreeType-related is guarded by this one lock: the library and
// its faces are not thread-safe, and text is not hot enough to need more.
std::mutex& FtLock()
{
    static std::mutex m;
    return m;
}

FT_Library Library()
{
    // Made once, on the first call; a failed init stays null, and callers check for that.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

bool FileExists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string FontDir()
{
    // Uses the first of these directories that holds LiberationSans-Regular.ttf, found once. If
    // none does, the first path is kept and the missing file shows up when Get tries to load it.
    static const std::string dir = [] {
        for (const char* d : {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2",
                              "/usr/local/share/fonts/truetype/liberation"})
            if (FileExists(std::string(d) + "/LiberationSans-Regular.ttf"))
                return std::string(d);
        return std::string("/usr/share/fonts/truetype/liberation");
    }();
    return dir;
}

enum class Family { Serif, Sans, Mono };

// The faces the system names, mapped to the metric-compatible Liberation
// families; everything else falls back by pitch and family as GDI would.
Family FamilyOf(const LOGFONT& lf)
{
    static const std::array<std::pair<const char*, Family>, 13> known{{
        {"Times New Roman", Family::Serif},
        {"Times", Family::Serif},
        {"Liberation Serif", Family::Serif},
        {"Arial", Family::Sans},
        {"MS Sans Serif", Family::Sans},
        {"MS Shell Dlg", Family::Sans},
        {"Helvetica", Family::Sans},
        {"System", Family::Sans},
        {"Tahoma", Family::Sans},
        {"Liberation Sans", Family::Sans},
        {"Courier New", Family::Mono},
        {"Courier", Family::Mono},
        {"Liberation Mono", Family::Mono},
    }};
    // The buffer is one byte longer than LF_FACESIZE, so a name that fills the field still ends in
    // a terminator. Names match case-insensitively, so "courier new" maps to Mono.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    for (const auto& [name, fam] : known)
        if (::strcasecmp(face, name) == 0)
            return fam;
    // Fallback: fixed pitch or FF_MODERN gives Mono, FF_ROMAN gives Serif, and everything else
    // gives Sans.
    const int family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
        return Family::Mono;
    if (family == FF_ROMAN)
        return Family::Serif;
    return Family::Sans;
}

// Height is kept beside ppem because a positive and a negative height that round to the same ppem
// yield different metrics.
struct Key {
    std::string file;
    int ppem;
    LONG height;
    bool operator<(const Key& o) const { return std::tie(file, ppem, height) < std::tie(o.file, o.ppem, o.height); }
};

} // namespace

struct RealFont::Impl {
    FT_Face face = nullptr; // shared per file, guarded by FtLock
    int ppem = 0;
    std::map<unsigned char, Glyph> glyphs; // guarded by FtLock

    // Renders a byte's glyph on first use and caches it; the caller must hold FtLock. std::map
    // references stay valid as more glyphs are added, so a returned reference survives later
    // inserts.
    const Glyph& GlyphOf(unsigned char c)
    {
        auto it = glyphs.find(c);
        if (it != glyphs.end())
            return it->second;
        Glyph g;
        if (face) {
            // The face is shared by every size of this file, so the size is set again before each
            // load.
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
            // ANSI text: bytes are Latin-1 code points.
            const FT_UInt index = FT_Get_Char_Index(face, c);
            // Advances come from the fully hinted outline, so every width the
            // layer measures stays what dialogs and callers were laid out by.
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
                // Advances are 26.6 fixed point, rounded to whole pixels: 480 (7.5 pixels) becomes
                // 8.
                g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
                g.mono = TakeBitmap(face->glyph, true);
            }
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
                face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.smoothAdvance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
                g.cover = TakeBitmap(face->glyph, false);
            } else {
                // When smooth rendering fails or is not grey, the coverage bitmap is the
                // monochrome one with 1 raised to 255, spaced by the hinted advance. With no face
                // at all, the glyph stays empty with zero advance.
                g.smoothAdvance = g.advance;
                g.cover = g.mono;
                for (unsigned char& v : g.cover.px)
                    v = v ? 255 : 0;
            }
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }
};

RealFont::RealFont() : impl_(std::make_unique<Impl>()) {}
RealFont::~RealFont() = default;

std::string RealFont::ResolveFile(const LOGFONT& lf)
{
    static const char* base[] = {"LiberationSerif", "LiberationSans", "LiberationMono"};
    // A weight of 600 or more picks Bold: Arial at 700, italic, resolves to
    // LiberationSans-BoldItalic.ttf. The base names follow the order of Family.
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    return FontDir() + "/" + base[static_cast<int>(FamilyOf(lf))] + "-" + style + ".ttf";
}

std::shared_ptr<const RealFont> RealFont::Get(const LOGFONT& lf)
{
    const std::string file = ResolveFile(lf);
    std::lock_guard g(FtLock());
    // Faces are kept per file, failed loads included as null, so a bad file is tried only once and
    // the warning is printed only once in all. Fonts are kept per Key.
    static std::map<std::string, FT_Face> faces;
    static std::map<Key, std::shared_ptr<RealFont>> cache;
    static bool warned = false;

    FT_Face face = nullptr;
    auto fit = faces.find(file);
    if (fit != faces.end()) {
        face = fit->second;
    } else {
        if (!Library() || FT_New_Face(Library(), file.c_str(), 0, &face) != 0) {
            face = nullptr;
            if (!warned) {
                std::fprintf(stderr, "qnmfcgui: font file %s cannot be loaded; text will not be drawn\n",
                             file.c_str());
                warned = true;
            }
        }
        faces.emplace(file, face);
    }

    // Positive height is the cell (ascent + descent), negative the em size,
    // as GDI scales TrueType faces; 0 asks for the default size.
    const LONG asked = lf.lfHeight == 0 ? -13 : lf.lfHeight;
    // Fallback design metrics, used only when the file did not load.
    int upem = 2048, winAscent = 1854, winDescent = 434, lineGap = 67, avgWidth = 904, maxAdvance = 2048;
    if (face) {
        upem = face->units_per_EM;
        maxAdvance = face->max_advance_width;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
            avgWidth = os2->xAvgCharWidth;
        }
        // Adds any extra line spacing the hhea table gives beyond win ascent plus descent, never
        // below 0.
        if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
            lineGap = std::max(0, hhea->Line_Gap + hhea->Ascender - hhea->Descender - winAscent - winDescent);
    }
    const double cellUnits = winAscent + winDescent;
    // A positive height scales the cell to the em, and a negative one is the em: with upem 1000, a
    // cell of 1150 units and height 23, the size is 20 pixels; height -13 gives 13.
    const double ppemExact = asked > 0 ? asked * static_cast<double>(upem) / cellUnits : -static_cast<double>(asked);
    const int ppem = std::max(1, static_cast<int>(std::lround(ppemExact)));

    const Key key{file, ppem, asked};
    auto cit = cache.find(key);
    std::shared_ptr<RealFont> font;
    if (cit != cache.end()) {
        font = cit->second;
    } else {
        font = std::make_shared<RealFont>();
        font->file_ = file;
        font->impl_->face = face;
        font->impl_->ppem = ppem;
        TEXTMETRIC& tm = font->tm_;
        const double scale = static_cast<double>(ppem) / upem;
        tm.tmAscent = static_cast<LONG>(std::lround(winAscent * scale));
        if (asked > 0) {
            // A positive height is split exactly into ascent and descent so that tmHeight equals
            // it: a win ascent of 900 in a 1150 cell at height 23 gives ascent 18 and descent 5.
            tm.tmAscent = static_cast<LONG>(std::lround(winAscent * asked / cellUnits));
            tm.tmDescent = asked - tm.tmAscent;
        } else {
            tm.tmDescent = static_cast<LONG>(std::lround(winDescent * scale));
        }
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        // Internal leading is the part of the cell beyond the em size, never negative.
        tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
        tm.tmExternalLeading = static_cast<LONG>(std::lround(lineGap * scale));
        tm.tmAveCharWidth = static_cast<LONG>(std::lround(avgWidth * scale));
        tm.tmMaxCharWidth = static_cast<LONG>(std::lround(maxAdvance * scale));
        tm.tmDigitizedAspectX = 96;
        tm.tmDigitizedAspectY = 96;
        tm.tmFirstChar = 0x1e;
        tm.tmLastChar = 0xff;
        tm.tmDefaultChar = 0x1f;
        tm.tmBreakChar = 0x20;
        tm.tmCharSet = ANSI_CHARSET;
        cache.emplace(key, font);
    }
    // Weight, slant and decorations are per request; metrics are shared.
    auto view = std::make_shared<RealFont>();
    view->file_ = font->file_;
    view->tm_ = font->tm_;
    // Each call fills a fresh object, so these style fields stay per caller; a weight of 0 is
    // reported as FW_NORMAL.
    view->tm_.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    view->tm_.tmItalic = lf.lfItalic;
    view->tm_.tmUnderlined = lf.lfUnderline;
    view->tm_.tmStruckOut = lf.lfStrikeOut;
    const bool fixed = FamilyOf(lf) == Family::Mono;
    // TMPF_FIXED_PITCH set means variable pitch, as GDI defines it.
    view->tm_.tmPitchAndFamily = static_cast<BYTE>(
        (fixed ? FF_MODERN : (FamilyOf(lf) == Family::Serif ? FF_ROMAN : FF_SWISS)) | TMPF_TRUETYPE | TMPF_VECTOR |
        (fixed ? 0 : TMPF_FIXED_PITCH));
    view->underline_ = lf.lfUnderline != 0;
    view->strike_ = lf.lfStrikeOut != 0;
    view->impl_->face = face;
    view->impl_->ppem = ppem;
    // Glyphs are shared through the cached font so each is rendered once.
    view->shared_ = font;
    return view;
}

int RealFont::PixelsPerEm() const { return impl_->ppem; }

LOGFONT DialogLogFont(const char* face, int points)
{
    LOGFONT lf{};
    // The point size is clamped to 1..1000, with 8 for anything below 1, then turned into a
    // negative em height at 96 dpi, rounded: 8 points gives -11.
    const int pt = points >= 1 ? std::min(points, 1000) : 8;
    lf.lfHeight = -((pt * 96 + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const char* name = face && *face ? face : "MS Shell Dlg";
    // At most LF_FACESIZE - 1 bytes are copied, so the zeroed struct keeps the name terminated.
    std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    return lf;
}

int RealFont::TextWidth(const char* text, int count) const
{
    std::lock_guard g(FtLock());
    // A per-request object uses the cached font's glyphs, so each glyph is rendered once per size.
    Impl& impl = shared_ ? *shared_->impl_ : *impl_;
    if (!impl.face)
        return count * tm_.tmAveCharWidth;
    int w = 0;
    for (int i = 0; i < count; ++i)
        w += impl.GlyphOf(static_cast<unsigned char>(text[i])).advance;
    return w;
}

TextMask RealFont::Render(const char* text, int count) const
{
    std::lock_guard g(FtLock());
    Impl& impl = shared_ ? *shared_->impl_ : *impl_;
    TextMask m;
    // An empty run or a missing face gives an empty mask.
    if (!impl.face || count <= 0)
        return m;
    int width = 0, smoothWidth = 0;
    for (int i = 0; i < count; ++i) {
        const Glyph& gl = impl.GlyphOf(static_cast<unsigned char>(text[i]));
        width += gl.advance;
        smoothWidth += gl.smoothAdvance;
    }
    // Smoothed glyphs keep their own spacing, stretched evenly so the run
    // spans what it measures (aligned and clipped text stays in place).
    std::vector<int> monoAt(static_cast<std::size_t>(count)), smoothAt(static_cast<std::size_t>(count));
    int minLeft = 0, maxRight = width;
    for (int i = 0, pen = 0, smoothPen = 0; i < count; ++i) {
        const Glyph& gl = impl.GlyphOf(static_cast<unsigned char>(text[i]));
        monoAt[i] = pen;
        // Each smoothed pen is scaled from smoothWidth onto width with rounding: with width 20,
        // smoothWidth 22 and smoothPen 11, the glyph lands at (220 + 11) / 22, which is 10 after
        // integer division.
        smoothAt[i] = smoothWidth > 0 ? static_cast<int>((static_cast<long long>(smoothPen) * width + smoothWidth / 2) /
                                                         smoothWidth)
                                      : pen;
        minLeft = std::min({minLeft, pen + gl.mono.left, smoothAt[i] + gl.cover.left});
        maxRight = std::max({maxRight, pen + gl.mono.left + gl.mono.width, smoothAt[i] + gl.cover.left + gl.cover.width});
        pen += gl.advance;
        smoothPen += gl.smoothAdvance;
    }
    // The mask spans every glyph box of both kinds horizontally, and the font's cell vertically,
    // starting at minus the ascent.
    m.left = minLeft;
    m.top = -tm_.tmAscent;
    m.width = maxRight - minLeft;
    m.height = tm_.tmHeight;
    m.on.assign(static_cast<std::size_t>(m.width) * m.height, 0);
    m.cover.assign(m.on.size(), 0);
    // Neighbouring glyphs may overlap by a pixel: the darker ink stays.
    auto put = [&](const GlyphBitmap& b, int pen, std::vector<unsigned char>& out) {
        for (int y = 0; y < b.height; ++y) {
            const int my = b.top + y - m.top;
            // Rows outside the cell are dropped; columns always fit because the mask's width
            // covers every glyph box.
            if (my < 0 || my >= m.height)
                continue;
            for (int x = 0; x < b.width; ++x) {
                unsigned char& o = out[static_cast<std::size_t>(my) * m.width + (pen + b.left + x - m.left)];
                o = std::max(o, b.px[static_cast<std::size_t>(y) * b.width + x]);
            }
        }
    };
    for (int i = 0; i < count; ++i) {
        const Glyph& gl = impl.GlyphOf(static_cast<unsigned char>(text[i]));
        // Hinted glyphs fill the 0/1 mask at hinted pens, and smoothed glyphs fill the coverage
        // mask at stretched pens.
        put(gl.mono, monoAt[i], m.on);
        put(gl.cover, smoothAt[i], m.cover);
    }
    return m;
}

} // namespace qn::gdi
