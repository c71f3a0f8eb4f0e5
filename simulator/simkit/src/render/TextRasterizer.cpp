/*
 * Measures and draws text with FreeType, using one shared rasterizer that loads its fonts on first
 * use. Text is decoded from UTF-8 to code points, and each glyph is loaded at a whole pixel size.
 * Measuring adds up the advances, while drawing passes each covered pixel to a callback and leaves
 * colour and clipping to it. One mutex guards all use of the faces.
 */
#include "render/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <mutex>

namespace simkit {

namespace {

// A Face value is used as an index into this list, so the order matters. The first font also
// stands in for the others.
constexpr std::array<const char*, 3> kFontFiles = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

// Decodes UTF-8, taking malformed bytes as U+FFFD so drawing never stops on bad text.
std::u32string decode(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the sequence length; 0 marks a byte that cannot
        // start one.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask drops the length bits. For C3 A9 this leaves 3, and adding the six low bits of
        // A9 gives 3 * 64 + 41 = 233, or U+00E9.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = valid && (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(valid ? code : 0xFFFD);
        // After a bad sequence just one byte is skipped, so a valid character right behind it is
        // still read.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

}  // namespace

struct TextRasterizer::State {
    // A face carries its current size and last loaded glyph, so setting the size and loading must
    // happen under one lock.
    std::mutex mutex;
    FT_Library library = nullptr;
    std::array<FT_Face, 3> faces {};
};

TextRasterizer* TextRasterizer::shared()
{
    // Runs once. A failure is remembered as null, and callers must check for it.
    static TextRasterizer* rasterizer = [] () -> TextRasterizer* {
        auto* r = new TextRasterizer;
        r->state_ = new State;
        if (FT_Init_FreeType(&r->state_->library) != 0)
            return nullptr;
        for (std::size_t i = 0; i < kFontFiles.size(); ++i)
            if (FT_New_Face(r->state_->library, kFontFiles[i], 0, &r->state_->faces[i]) != 0)
                r->state_->faces[i] = nullptr;
        if (!r->state_->faces[0])
            return nullptr;
        // A missing bold or monospaced font falls back to the first one, so every entry is usable.
        for (auto& face : r->state_->faces)
            if (!face)
                face = r->state_->faces[0];
        return r;
    }();
    return rasterizer;
}

TextRasterizer::~TextRasterizer() = default;

std::pair<double, double> TextRasterizer::verticalMetrics(Face face, double pixelSize)
{
    std::lock_guard lock(state_->mutex);
    FT_Face f = state_->faces[static_cast<std::size_t>(face)];
    double unitsPerPixel = f->units_per_EM / pixelSize;
    // Font units become pixels: with 2048 units per em at 16 pixels, 1920 units are 15 pixels.
    // FreeType gives descenders below the baseline as negative, hence the sign change.
    return {f->ascender / unitsPerPixel, -f->descender / unitsPerPixel};
}

double TextRasterizer::measure(const std::string& text, Face face, double pixelSize)
{
    std::lock_guard lock(state_->mutex);
    FT_Face f = state_->faces[static_cast<std::size_t>(face)];
    // Rounded exactly as in draw(), so that the measured width matches the drawn text.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(std::max(1.0, std::round(pixelSize))));
    double width = 0;
    for (char32_t code : decode(text))
        if (FT_Load_Char(f, code, FT_LOAD_DEFAULT) == 0)
            width += static_cast<double>(f->glyph->advance.x) / 64.0;
    // Advances are in 64ths of a pixel, so 640 adds 10. Glyphs that fail to load add nothing, and
    // draw() skips them too.
    return width;
}

void TextRasterizer::draw(const std::string& text, Face face, double pixelSize, double x, double baseline, const Plot& plot)
{
    // Held while the callback runs, so plot must not call back into the rasterizer, or it would
    // deadlock.
    std::lock_guard lock(state_->mutex);
    FT_Face f = state_->faces[static_cast<std::size_t>(face)];
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(std::max(1.0, std::round(pixelSize))));
    double pen = x;
    int top = static_cast<int>(std::lround(baseline));
    for (char32_t code : decode(text)) {
        if (FT_Load_Char(f, code, FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& bitmap = f->glyph->bitmap;
        // The pen keeps its fraction and is rounded per glyph, so rounding errors do not add up
        // along the line.
        int left = static_cast<int>(std::lround(pen)) + f->glyph->bitmap_left;
        // FreeType measures bitmap_top upwards from the baseline, while rows here count downwards.
        int rowTop = top - f->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows are pitch bytes apart, which may differ from the glyph's width.
            const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if (line[column] == 0)
                    continue;
                plot(left + static_cast<int>(column), rowTop + static_cast<int>(row), line[column] / 255.0);
            }
        }
        pen += static_cast<double>(f->glyph->advance.x) / 64.0;
    }
}

}  // namespace simkit
