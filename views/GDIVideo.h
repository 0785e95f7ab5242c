#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "views/DDrawScreen.h"
#include "views/FrameImage.h"
#include "views/VideoView.h"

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
// Threads and locks as CVideoView gives them: every operation but the
// destructor holds m_cs for its whole run, the internal ones are called
// with it held. The host's thread calls everything; the playback thread
// SendData and RedrawData.
class CGDIVideo : public CVideoView
{
public:
    CGDIVideo();
    ~CGDIVideo() override;

    BOOL IsValid() override;
    HWND GetWindowHandle() override;
    void SetWindowHandle(HWND hWnd) override;
    BOOL Open() override;
    BOOL SendData(IUnknown* pSample, bool present) override;
    BOOL RedrawData(bool prepared) override;
    BOOL Close(BOOL keepSample) override;
    void OnPaint() override;
    void OnSize() override;
    void OnMove() override;
    void OnDisplayChange() override;
    void SetBackgroundColor(COLORREF colour) override;

private:
    friend struct GDIVideoTestAccess;

    // Surfaces and geometry.
    bool CreatePrimary();
    bool CreateSurfaces();
    bool CreateImages();
    void CloseSurfaces();
    void ClearVideoArea();
    void UpdateRects(int width, int height);
    void Rebuild();
    bool KeepPicture();
    void SaveFrame();
    void RestoreFrame();
    // The display-size image holds the picture by reference.
    bool HoldsByReference() const
    {
        return m_bDirectSample && m_nSrcWidth == m_nDstWidth && m_nSrcHeight == m_nDstHeight;
    }
    // Gives the display-size image RGB pixels when it has none (an image
    // surface in the video-memory form, else heap memory), zeroed.
    bool EnsureDisplayPixels();

    // Frames and painting.
    void ReopenOnNewSize(IUnknown* frame);
    void DrawFrame(IUnknown* picture, bool present);
    void LoadSample(IUnknown* picture);
    bool LoadPicture(IVideoSample* picture, bool bottomUp);
    bool BlitFrame(bool present);
    void CopyToOffscreen(BYTE* dst, LONG dstPitch);

    // All below guarded by m_cs (the destructor alone runs without it).
    std::atomic<bool> m_bActive{false}; // surfaces built
    bool m_bSrcImageHolds = false;      // the source-size image holds the kept picture
    bool m_bDstImageHolds = false;      // the display-size image holds a picture
    bool m_bBottomUp = false;           // pictures arrive bottom-up (set by Open)
    int m_nAspectX = 4;
    int m_nAspectY = 3;
    std::unique_ptr<CFrameImage> m_pSrcImage; // only to carry the picture across a rebuild
    std::unique_ptr<CFrameImage> m_pDstImage; // the picture to be blitted
    CDDrawScreen m_screen;
    HWND m_hWnd = nullptr;
    RECT m_rcDst = {}; // blit destination, screen coordinates
    RECT m_rcSrc = {}; // blit source: the whole picture
    int m_nSrcWidth = 0;  // picture size from the output format
    int m_nSrcHeight = 0;
    int m_nDstWidth = 0;  // letterboxed size, not rounded
    int m_nDstHeight = 0;
    int m_nDstX = 0;      // offset of the picture in the window rectangle
    int m_nDstY = 0;
    HBRUSH m_hBrush = nullptr;
    // Set together by CreateSurfaces; they decide the display-size form.
    bool m_bOffscreenInVideoMemory = false;
    bool m_bStagedBlit = false;
    bool m_bDirectSample = false;
};
