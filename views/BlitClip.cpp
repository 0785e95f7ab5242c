/*
 * Cuts the destination to the screen one edge at a time and moves the matching source edge by the
 * same amount, so the blit stays unscaled; true only when some destination area remains.
 */
#include "views/BlitClip.h"

bool ClipBlitToScreen(RECT& dst, RECT& src, const RECT& screen)
{
    if (dst.left < screen.left) {
        src.left += screen.left - dst.left;
        dst.left = screen.left;
    }
    if (dst.top < screen.top) {
        src.top += screen.top - dst.top;
        dst.top = screen.top;
    }
    if (dst.right > screen.right) {
        src.right -= dst.right - screen.right;
        dst.right = screen.right;
    }
    if (dst.bottom > screen.bottom) {
        src.bottom -= dst.bottom - screen.bottom;
        dst.bottom = screen.bottom;
    }
    return dst.left < dst.right && dst.top < dst.bottom;
}
