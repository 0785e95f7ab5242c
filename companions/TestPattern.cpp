/*
 * Fills caller-owned buffers with a test picture and a test tone, each computed from the frame or
 * sample index alone, so any frame or sample can be rendered out of order.
 */
#include "companions/TestPattern.h"

#include <cmath>

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 8192.0;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

void DrawPatternFrame(int64_t index, int32_t width, int32_t height, uint8_t* y, int32_t yPitch, uint8_t* u,
                      uint8_t* v, int32_t chromaPitch)
{
    // For 320 by 240, the square's side is 60, its rows start at 90, and it moves along a span of
    // 260: frame 70 puts it at x = 280 % 260 = 20.
    const int32_t side = (width < height ? width : height) / 4;
    const int64_t span = width > side ? width - side : 1;
    const int32_t squareX = static_cast<int32_t>((index * 4) % span);
    const int32_t squareY = (height - side) / 2;
    const int32_t shift = static_cast<int32_t>((index * 4) % 256);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = y + static_cast<int64_t>(row) * yPitch;
        const bool inSquareRows = row >= squareY && row < squareY + side;
        for (int32_t col = 0; col < width; ++col) {
            const bool inSquare = inSquareRows && col >= squareX && col < squareX + side;
            // Band values scale 0..255 to 16..216. The band pattern repeats every 64 frames, as
            // shift wraps at 256.
            line[col] = inSquare ? 235 : static_cast<uint8_t>(16 + ((col + row - shift) & 0xFF) * 200 / 255);
        }
    }
    const int32_t cw = (width + 1) / 2;
    const int32_t ch = (height + 1) / 2;
    for (int32_t row = 0; row < ch; ++row) {
        uint8_t* lu = u + static_cast<int64_t>(row) * chromaPitch;
        uint8_t* lv = v + static_cast<int64_t>(row) * chromaPitch;
        for (int32_t col = 0; col < cw; ++col) {
            // The gradients run from 16 to 240, across chroma columns for U and down chroma rows
            // for V. A plane one sample wide divides by 1 instead of 0.
            lu[col] = static_cast<uint8_t>(16 + col * 224 / (cw > 1 ? cw - 1 : 1));
            lv[col] = static_cast<uint8_t>(16 + row * 224 / (ch > 1 ? ch - 1 : 1));
        }
    }
}

void RenderTone(int64_t first, int32_t count, int32_t sampleRate, int32_t channels, int16_t* out)
{
    for (int32_t i = 0; i < count; ++i) {
        // The phase from the sample index modulo one period's worth keeps
        // long streams exact.
        const double t = static_cast<double>((first + i) % sampleRate) / sampleRate;
        // Samples peak at ±8192 before rounding.
        const auto s = static_cast<int16_t>(std::lround(kToneAmplitude * std::sin(kTwoPi * kToneHz * t)));
        for (int32_t c = 0; c < channels; ++c)
            *out++ = s;
    }
}
