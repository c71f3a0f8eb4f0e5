#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace simkit {

// Draws text with the system's outline fonts (DejaVu through FreeType). Everything is in
// pixels: `plot` receives each covered pixel with its coverage (0..1).
class TextRasterizer {
public:
    enum class Face { Regular, Bold, Monospaced };
    using Plot = std::function<void(int x, int y, double coverage)>;

    // The shared rasterizer, or none when no font could be loaded (text is then drawn as boxes).
    static TextRasterizer* shared();

    // The advance width of the text at this pixel size.
    double measure(const std::string& text, Face face, double pixelSize);
    // Draws with the left end of the baseline at (x, baseline).
    void draw(const std::string& text, Face face, double pixelSize, double x, double baseline, const Plot& plot);
    // Ascent and descent (positive) of the face at this pixel size.
    std::pair<double, double> verticalMetrics(Face face, double pixelSize);

    ~TextRasterizer();

private:
    TextRasterizer() = default;
    struct State;
    State* state_ = nullptr;
};

}  // namespace simkit
