#pragma once

#include <windows.h>

#include "resources/InterfaceCodes.h"
#include "views/DDrawView.h"

// The RGB view (mode 10): 32-bit RGB pictures (bytes B, G, R, X) from the
// view's transform, copied or scaled to the letterboxed window size (no
// rounding) into one offscreen surface and blitted to the window through
// windowed DirectDraw. The display-size image takes one of three forms,
// chosen each time the surfaces are built:
//  - offscreen surface in video memory: a system-memory image surface,
//    always top-down, staged into the offscreen surface by a blit;
//  - offscreen surface in system memory and no scaling: the picture is held
//    by reference and its rows are copied at every blit;
//  - otherwise heap memory in the picture's own row order.
//
// The host's thread calls everything; the playback thread SendData and
// RedrawData.
class CGDIVideo : public CDDrawView
{
public:
    CGDIVideo();
    ~CGDIVideo() override;

    BOOL SendData(IUnknown* pSample, bool present) override;
    BOOL RedrawData(bool prepared) override;
    void OnPaint() override;

private:
    friend struct GDIVideoTestAccess;

    // Surfaces and geometry.
    void ChoosePixelFormat() override;
    // The row order is the one chosen, whatever the picture's code says.
    bool TakesPixelFormat(int format) const override { return WithoutRowOrder(format) == m_nRgbFormat; }
    bool CreateSurfaces() override;
    bool CreateImages();
    void CloseSurfaces() override;
    void Rebuild() override;
    bool KeepPicture();
    void SaveFrame();
    void RestoreFrame();
    // A picture of that shape is held by reference, not copied: one of
    // the display size, with the offscreen surface in system memory.
    bool HeldByReference(const PictureShape& shape) const
    {
        return m_bDirectSample && shape.SizeIs(m_nDstWidth, m_nDstHeight);
    }
    // Gives the display-size image RGB pixels when it has none (an image
    // surface in the video-memory form, else heap memory), zeroed.
    bool EnsureDisplayPixels();

    // Frames and painting.
    void ReopenOnNewSize(IUnknown* frame);
    // The picture is the current sample, or null.
    void DrawFrame(IUnknown* picture, bool present);
    void LoadSample(IUnknown* picture, const PictureShape& shape);
    // Holds, copies or scales the picture, read at its shape, into the
    // display-size image; false, the image left as it was, when the shape
    // has no size.
    bool LoadPicture(IVideoSample* picture, const PictureShape& shape);
    bool BlitFrame(bool present);
    void CopyToOffscreen(BYTE* dst, LONG dstPitch);

    // All below guarded by m_cs (the destructor alone runs without it).
    bool m_bBottomUp = false;     // pictures arrive bottom-up (set by Open)
    int m_nRgbFormat = kVpfRgb32; // their RGB32 code, bottom-up flag cleared (set by Open)
    // Set together by CreateSurfaces; they decide the display-size form.
    bool m_bOffscreenInVideoMemory = false;
    bool m_bStagedBlit = false;
    bool m_bDirectSample = false;
};
