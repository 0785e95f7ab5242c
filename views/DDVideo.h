#pragma once

#include <windows.h>

#include "resources/InterfaceCodes.h"
#include "views/DDrawView.h"

// The default view (mode 0): planar YUV 4:2:0 frames, each plane scaled to
// the letterboxed window size (each side rounded down to a multiple of 8),
// converted to 32-bit RGB straight into an
// offscreen surface and blitted to the window through windowed DirectDraw.
//
// The host's thread calls everything; the playback thread SendData and
// RedrawData.
class CDDVideo : public CDDrawView
{
public:
    CDDVideo();
    ~CDDVideo() override;

    BOOL SendData(IUnknown* pSample, bool present) override;
    BOOL RedrawData(bool prepared) override;
    void OnPaint() override;

private:
    friend struct DDVideoTestAccess;

    // Surfaces and geometry.
    void ChoosePixelFormat() override;
    bool TakesPixelFormat(int format) const override { return format == kVpfYuv420; }
    bool CreateSurfaces() override;
    bool CreateImages();
    bool CreateSourceImage();
    void CloseSurfaces() override;
    void Rebuild() override;
    void SaveFrame();
    void RestoreFrame();

    // Frames and painting.
    // The picture is the current sample, or null.
    void DrawFrame(IUnknown* picture, bool present);
    // Scales the picture from its shape's size into the display-size image;
    // black when it cannot be read.
    void LoadSample(IUnknown* picture, const PictureShape& shape);
    bool BlitFrame(bool present);
    void Present();
    DWORD BlitFlags() const { return m_bPreferVideoMemory ? DDBLT_ASYNC : 0; }

    // All below guarded by m_cs (the destructor alone runs without it).
    bool m_bBlitMode = false;           // opened once: closing fills the video area
};
