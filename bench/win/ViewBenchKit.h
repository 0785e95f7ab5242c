// What the parts of the view benchmark share: the clock, the processor's
// name and the 1920 x 1080 source frames.
#pragma once

#include <windows.h>

#include <string>

constexpr int kSrcW = 1920, kSrcH = 1080;

double NowMs();

// The brand string the processor reports.
std::string ProcessorName();

// A source frame with a gradient, so scaling has real work; frames of
// different seeds hold different bytes. Planes lie one after another in one
// block (the stand-in frame's layout).
IUnknown* MakeFrame(int pixelFormat, int seed = 0);
