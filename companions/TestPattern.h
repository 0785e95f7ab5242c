#pragma once
// The generated picture and sound of the media source. No Win32 dependency.
#include <cstdint>

// Frame `index` of a moving pattern in YUV 4:2:0: diagonal luma bands that
// move right by 4 pixels a frame, a bright square crossing the picture, and
// chroma gradients. Chroma planes are (width + 1) / 2 by (height + 1) / 2.
void DrawPatternFrame(int64_t index, int32_t width, int32_t height, uint8_t* y, int32_t yPitch, uint8_t* u,
                      uint8_t* v, int32_t chromaPitch);

// Sample frames [first, first + count) of a 440 Hz sine at a quarter of full
// scale, the same on every channel, interleaved.
void RenderTone(int64_t first, int32_t count, int32_t sampleRate, int32_t channels, int16_t* out);
