#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "views/DDrawScreen.h"
#include "views/FrameImage.h"
#include "views/VideoView.h"

// The default view (mode 0): planar YUV 4:2:0 frames, each plane scaled to
// the letterboxed window size, converted to 32-bit RGB straight into an
// offscreen surface and blitted to the window through windowed DirectDraw.
//
// Threads and locks as CVideoView gives them: every operation but the
// destructor holds m_cs for its whole run, the internal ones are called
// with it held. The host's thread calls everything; the playback thread
// SendData and RedrawData.
class CDDVideo : public CVideoView
{
public:
    CDDVideo();
    ~CDDVideo() override;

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
    friend struct DDVideoTestAccess;

    // Surfaces and geometry.
    bool CreatePrimary();
    bool CreateSurfaces();
    bool CreateImages();
    bool CreateSourceImage();
    void CloseSurfaces();
    bool ClearVideoArea();
    void UpdateRects(int width, int height);
    void Rebuild();
    void SaveFrame();
    void RestoreFrame();

    // Frames and painting.
    void DrawFrame(IUnknown* picture, bool present);
    void LoadSample(IUnknown* picture);
    bool BlitFrame(bool present);
    void Present();
    DWORD BlitFlags() const { return m_bPreferVideoMemory ? DDBLT_ASYNC : 0; }

    // All below guarded by m_cs (the destructor alone runs without it).
    std::atomic<bool> m_bActive{false}; // surfaces built: frames are drawn only while set
    bool m_bBlitMode = false;           // opened once: closing fills the video area
    bool m_bSrcImageHolds = false;      // the source-size image holds the current picture
    bool m_bDstImageHolds = false;      // the display-size image holds the current picture
    int m_nAspectX = 4;
    int m_nAspectY = 3;
    std::unique_ptr<CFrameImage> m_pSrcImage; // only to carry the picture across a rebuild
    std::unique_ptr<CFrameImage> m_pDstImage; // every frame is loaded here
    CDDrawScreen m_screen;
    HWND m_hWnd = nullptr;
    RECT m_rcDst = {}; // blit destination, screen coordinates
    RECT m_rcSrc = {}; // blit source: the whole picture
    int m_nSrcWidth = 0;  // picture size from the output format
    int m_nSrcHeight = 0;
    int m_nDstWidth = 0;  // letterboxed size, multiples of 8
    int m_nDstHeight = 0;
    int m_nDstX = 0;      // offset of the picture in the window rectangle
    int m_nDstY = 0;
    HBRUSH m_hBrush = nullptr;
};
