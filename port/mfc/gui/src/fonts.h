// Realised fonts: a LOGFONT resolved to a Liberation face at a pixel size,
// with GDI-style metrics, and glyphs both monochrome and smoothed. Private to the layer.
// Thread-safe: FreeType is only entered under one process-wide lock, so any
// thread may measure and draw text without touching Qt.
#pragma once

#include "qnmfcgui/gditypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qn::gdi {

// Glyph pixels of a run of text, relative to the pen start on the baseline.
struct TextMask {
    int left = 0; // of the mask, relative to the start point
    int top = 0;  // relative to the baseline (negative is above)
    int width = 0;
    int height = 0;
    std::vector<unsigned char> on;    // width * height, 1 where ink (monochrome surfaces)
    std::vector<unsigned char> cover; // width * height, coverage 0..255 (colour surfaces)
};

class RealFont {
public:
    // Never null: a face that cannot be loaded still measures (as an
    // average-width font of the asked height) but draws nothing.
    static std::shared_ptr<const RealFont> Get(const LOGFONT& lf);

    // Which Liberation file a face name, weight, slant and family resolve to.
    static std::string ResolveFile(const LOGFONT& lf);

    const TEXTMETRIC& Metrics() const { return tm_; }
    // The em size the glyphs are rendered at; Qt fonts standing for this
    // one take it as their pixel size.
    int PixelsPerEm() const;
    int TextWidth(const char* text, int count) const;
    TextMask Render(const char* text, int count) const;
    const std::string& File() const { return file_; }
    bool Underline() const { return underline_; }
    bool StrikeOut() const { return strike_; }

    struct Impl;
    ~RealFont();
    RealFont();

private:
    TEXTMETRIC tm_{};
    std::string file_;
    bool underline_ = false;
    bool strike_ = false;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<RealFont> shared_; // the cached font holding the glyphs
};

// The font a dialog template names: `face` at `points` on a 96 dpi screen,
// as an em height (a negative lfHeight, points * 96 / 72 rounded), so an
// 8-point template font is 11 pixels per em. A missing face is
// "MS Shell Dlg", a size below 1 is 8 points.
LOGFONT DialogLogFont(const char* face, int points);

} // namespace qn::gdi
