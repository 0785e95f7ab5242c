#pragma once

// Where a picture of a given aspect goes inside a window: the largest size
// of that aspect that fits, centred, the rest being background bars. Pure
// arithmetic, shared by the DirectDraw views.
struct Letterbox
{
    int width = 0;  // picture size in pixels
    int height = 0;
    int x = 0;      // offset of the picture from the window's top-left corner
    int y = 0;
};

// roundTo8: the YUV view rounds each side down to a multiple of 8 (its
// conversion works on blocks; the pixels lost go to the bars). A window
// that is not positive in both directions, an aspect part that is not
// positive, or a size that does not come out finite gives 0 x 0, which the
// views refuse to open on.
Letterbox FitLetterbox(int windowWidth, int windowHeight, int aspectX, int aspectY, bool roundTo8);
