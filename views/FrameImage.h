#pragma once

#include <windows.h>
#include <ddraw.h>

#include "com/ComPtr.h"
#include "imaging/ImageSize.h"
#include "views/AlignedBlock.h"
#include "zavtarvex5.h"

// The three planes of a 4:2:0 picture as the scaling and conversion code
// reads and writes them.
struct YuvPlanes
{
    BYTE* plane[3] = {nullptr, nullptr, nullptr}; // Y, U (Cb), V (Cr)
    int pitch[3] = {0, 0, 0};

    bool Complete() const { return plane[0] && plane[1] && plane[2]; }
    // Complete, with rows long enough for a picture of that width (chroma:
    // half of it, halved by integer division).
    bool Fit(int width) const
    {
        return Complete() && pitch[0] >= width && pitch[1] >= width / 2 && pitch[2] >= width / 2;
    }
};

// How a picture from the transform is read, decided when the frame went
// in: at the size its own format gave, in the row order the view asked for
// then. A later Open may ask for others; the picture is still read at
// these. No size: its format gave none, or another pixel format than asked,
// and the picture is not read.
struct PictureShape
{
    imaging::ImageSize size{0, 0};
    bool bottomUp = false;

    bool Readable() const { return size.width > 0 && size.height > 0; }
    bool SizeIs(int width, int height) const { return size.width == width && size.height == height; }
};

// One picture held by a DirectDraw view: planar YUV 4:2:0 in three aligned
// planes, and/or 32-bit RGB (bytes B, G, R, X) in aligned memory or in a
// system-memory DirectDraw surface, or a frame held by reference in place of
// a copy. Takes no lock: every use is under the owning view's lock.
//
// Each plane and the RGB memory picture is one 64-byte aligned block: a
// 64-byte margin, one guard row, the picture rows, one guard row, a 64-byte
// margin. Rows are 32-byte aligned. Margins and guard rows are never
// written here. Sizes are worked out in 64 bits: a size that is negative or
// whose block would exceed INT_MAX bytes fails the allocation.
class CFrameImage
{
public:
    CFrameImage() = default;
    CFrameImage(const CFrameImage&) = delete;
    CFrameImage& operator=(const CFrameImage&) = delete;

    // Frees any planes and allocates them for that size; clear fills them
    // black (Y 0, U and V 128). False when a block cannot be had.
    bool AllocYUV(int width, int height, bool clear);
    // Drops any RGB backing and allocates memory for that size; clear
    // zeroes it.
    bool AllocRGB(int width, int height, bool clear);
    // Makes the RGB picture a system-memory surface of that size. The owner
    // frees an earlier backing first.
    bool CreateSurface(IDirectDraw* directDraw, int width, int height, bool clear);
    void ClearYUV();
    void ClearRGB();
    // The first RGB row through bits and the bytes per row; null and 0 when
    // a surface cannot be locked even after restoring it once. Without a
    // surface: the memory picture (null when none) and its stride.
    int LockRGB(BYTE** bits, DWORD flags);
    void UnlockRGB(BYTE* bits);
    void FreeRGB();
    void FreeYUV();

    // The picture is that frame, read at that shape, held by reference
    // rather than copied: planes and RGB backing are freed.
    void HoldSample(IVideoSample* sample, const PictureShape& shape);
    // The picture is (or is about to be) the image's own pixels, rows in
    // that order: a frame held by reference is let go.
    void HoldPixels(bool bottomUp);

    YuvPlanes Planes() const { return {{m_pY, m_pU, m_pV}, {m_nYStride, m_nUStride, m_nVStride}}; }
    // The sizes last asked of the allocations, kept after a failure or a free.
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int RgbWidth() const { return m_nRgbWidth; }
    int RgbHeight() const { return m_nRgbHeight; }
    bool RgbReady() const { return m_spSurface || m_pRgb; }
    bool BottomUp() const { return m_bBottomUp; }
    // Not referenced for the caller: valid until the image changes.
    IVideoSample* Sample() const { return m_spSample; }
    PictureShape SampleShape() const { return {m_sampleSize, m_bBottomUp}; }
    IDirectDrawSurface* Surface() const { return m_spSurface; }

private:
    friend struct FrameImageTestAccess;

    BYTE* m_pY = nullptr;
    BYTE* m_pU = nullptr;
    BYTE* m_pV = nullptr;
    int m_nYStride = 0;
    int m_nUStride = 0;
    int m_nVStride = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nRgbWidth = 0;
    int m_nRgbHeight = 0;
    bool m_bBottomUp = false;                     // the rows of the picture, pixels or frame, run bottom-up
    zav::CComPtr<IVideoSample> m_spSample;        // a frame used in place of a copy
    imaging::ImageSize m_sampleSize{0, 0};        // the size that frame is read at
    zav::CComPtr<IDirectDrawSurface> m_spSurface; // the RGB picture when it is a surface
    CAlignedBlock m_yBlock;
    CAlignedBlock m_uBlock;
    CAlignedBlock m_vBlock;
    CAlignedBlock m_rgbBlock;
    BYTE* m_pRgb = nullptr;
    int m_nRgbStride = 0;
};

// Scope guard over CFrameImage::LockRGB: unlocks on every way out when the
// lock gave a pointer.
class CImageLock
{
public:
    CImageLock(CFrameImage* image, DWORD flags) : m_pImage(image)
    {
        if (m_pImage)
            m_nPitch = m_pImage->LockRGB(&m_pBits, flags);
    }
    ~CImageLock()
    {
        if (m_pImage && m_pBits)
            m_pImage->UnlockRGB(m_pBits);
    }
    CImageLock(const CImageLock&) = delete;
    CImageLock& operator=(const CImageLock&) = delete;

    BYTE* Bits() const { return m_pBits; }
    int Pitch() const { return m_nPitch; }

private:
    CFrameImage* m_pImage;
    BYTE* m_pBits = nullptr;
    int m_nPitch = 0;
};
