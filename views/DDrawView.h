#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "views/DDrawScreen.h"
#include "views/FrameImage.h"
#include "views/VideoView.h"
#include "views/YuvScale.h"

// What the two DirectDraw views share: the host window, the background
// brush, the letterbox geometry and blit rectangles, the DirectDraw objects
// and the window operations that are the same in both. Each view brings its
// pixel format, surfaces, pictures and rebuild.
//
// Threads and locks as CVideoView gives them: every operation but the
// destructor holds m_cs for its whole run, the internal ones are called
// with it held.
class CDDrawView : public CVideoView
{
public:
    BOOL IsValid() final;
    BOOL Open() final;
    BOOL Close(BOOL keepSample) final;
    void OnSize() final;
    void OnMove() final;
    void OnDisplayChange() final;
    // Each of the three repaints the whole window.
    bool PaintsOnWindowChange() const final { return true; }

protected:
    CDDrawView() = default;

    // Open's view-specific steps, with m_cs held: the pixel format set on
    // (or read from) the output format before its size is read, and the
    // surfaces and images built last.
    virtual void ChoosePixelFormat() = 0;
    // Whether a picture reporting that pixel format is in the one chosen.
    virtual bool TakesPixelFormat(int format) const = 0;
    virtual bool CreateSurfaces() = 0;
    // Releases images and surfaces, clearing m_bActive.
    virtual void CloseSurfaces() = 0;
    // Rebuilds for the window's present size, keeping the picture.
    virtual void Rebuild() = 0;

    // Letterbox for the window (rounded down to multiples of 8 when asked),
    // then a new DirectDraw object and primary surface; false, with nothing
    // held, for an empty picture area.
    bool CreatePrimary(bool roundTo8);
    // Deletes both images (clearing their holds flags), releases the
    // DirectDraw objects and clears m_bActive.
    void ReleaseImagesAndSurfaces();
    // Fills the picture area of the offscreen surface with the background
    // colour and blits it; false (nothing blitted) when a surface is
    // missing or cannot be locked.
    bool ClearVideoArea(DWORD blitFlags);
    // When the window is valid, fills its client area with the background
    // brush, through a DC of its own: the control has validated the window
    // before (ValidateHostWindow). False for an invalid window.
    bool PaintBackground();
    // The picture's frame interface when there is a display-size image to
    // load it into, both holds flags then cleared (a new picture replaces
    // what was kept); null, changing nothing, otherwise.
    zav::CComPtr<IVideoSample> TakePictureToLoad(IUnknown* picture);
    // The shape SendData records for a picture from the transform: its own
    // size, when its format gives one and a pixel format this view takes,
    // and that row order; no size otherwise.
    PictureShape ShapeOf(IUnknown* picture, bool bottomUp) const;
    // m_rcSrc and m_rcDst for a blit of that size at the window's present
    // position, so a moved window needs no rebuild.
    void UpdateRects(int width, int height);

    // All below guarded by m_cs (the destructor alone runs without it).
    std::atomic<bool> m_bActive{false}; // surfaces built: frames are drawn only while set
    // The last Open failed on the transform refusing the output format: its
    // pictures keep their earlier size, so none may be taken for the new one.
    bool m_bOutputFormatRefused = false;
    int m_nAspectX = 4;
    int m_nAspectY = 3;
    CDDrawScreen m_screen;
    RECT m_rcDst = {}; // blit destination, screen coordinates
    RECT m_rcSrc = {}; // blit source: the whole picture
    int m_nSrcWidth = 0;  // picture size from the output format
    int m_nSrcHeight = 0;
    // How m_spCurrentSample is read. The sample survives a re-open, to be
    // shown again, and is read at this, not at what the re-open asked for.
    PictureShape m_currentShape;
    int m_nDstWidth = 0;  // letterboxed size
    int m_nDstHeight = 0;
    int m_nDstX = 0;      // offset of the picture in the window rectangle
    int m_nDstY = 0;
    bool m_bSrcImageHolds = false;            // the source-size image holds the picture
    bool m_bDstImageHolds = false;            // the display-size image holds the picture
    std::unique_ptr<CFrameImage> m_pSrcImage; // only to carry the picture across a rebuild
    std::unique_ptr<CFrameImage> m_pDstImage; // the picture to be blitted
    YuvScaleCaches m_scaleCaches;             // for every YUV scaling of the view's pictures
};
