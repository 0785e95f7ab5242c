/*
 * Allocates, clears and frees the pixel stores of a CFrameImage: three YUV planes and an RGB
 * picture, each placed in its own block by AllocPlane. The RGB picture is either heap memory or a
 * DirectDraw surface. LockRGB and UnlockRGB hide which one is used, so ClearRGB works through
 * CImageLock for both. HoldSample frees every store and keeps only a frame reference. HoldPixels
 * drops that reference and records the row order.
 */
#include "views/FrameImage.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "views/Rgb32Surface.h"
#include "views/SurfaceLock.h"

namespace {

constexpr int64_t kMargin = 64;

// Bytes per row rounded up to 32; -1 when it does not fit an int.
int64_t RoundedStride(int64_t rowBytes)
{
    // Adding 31 and masking the low five bits rounds up to a multiple of 32: 100 bytes give 128,
    // and 96 stays 96.
    const int64_t stride = (rowBytes + 31) & ~int64_t{31};
    return stride <= INT_MAX ? stride : -1;
}

// Makes block one of margin, guard row, rows, guard row, margin and returns
// its first row; null when the size is out of range or memory is short.
BYTE* AllocPlane(CAlignedBlock& block, int64_t stride, int64_t rows)
{
    if (stride < 0 || rows < 0)
        return nullptr;
    // For example, stride 128 and 4 rows give 6 * 128 + 128 = 896 bytes. The first picture row
    // then starts 64 + 128 = 192 bytes into the block.
    const int64_t bytes = (rows + 2) * stride + 2 * kMargin;
    if (bytes > INT_MAX || !block.Allocate(static_cast<size_t>(bytes), 64))
        return nullptr;
    return static_cast<BYTE*>(block.Get()) + kMargin + stride;
}

} // namespace

bool CFrameImage::AllocYUV(int width, int height, bool clear)
{
    FreeYUV();
    m_nWidth = width;
    m_nHeight = height;
    if (m_nWidth < 0 || m_nHeight < 0)
        return false;
    const int64_t yStride = RoundedStride(m_nWidth);
    // Chroma rows hold half the width, rounded up: a width of 5 gives 3 samples, which round to a
    // stride of 32.
    const int64_t cStride = RoundedStride((m_nWidth & 1) + m_nWidth / 2);
    if (yStride < 0 || cStride < 0)
        return false;
    m_nYStride = static_cast<int>(yStride);
    m_nUStride = m_nVStride = static_cast<int>(cStride);
    // Rounded up like the width: a height of 5 gives 3 chroma rows.
    const int64_t chromaRows = (m_nHeight & 1) + m_nHeight / 2;
    BYTE* y = AllocPlane(m_yBlock, yStride, m_nHeight);
    // Each plane is allocated only after the previous one succeeded. On any failure m_pY, m_pU and
    // m_pV stay null, as FreeYUV left them.
    BYTE* u = y ? AllocPlane(m_uBlock, cStride, chromaRows) : nullptr;
    BYTE* v = u ? AllocPlane(m_vBlock, cStride, chromaRows) : nullptr;
    if (!v)
        return false;
    m_pY = y;
    m_pU = u;
    m_pV = v;
    if (clear)
        ClearYUV();
    return true;
}

void CFrameImage::ClearYUV()
{
    // Each fill covers the stride times the rows, padding columns included; guard rows and margins
    // stay untouched.
    const size_t chromaRows = static_cast<size_t>((m_nHeight & 1) + m_nHeight / 2);
    if (m_pY)
        std::memset(m_pY, 0, static_cast<size_t>(m_nYStride) * static_cast<size_t>(m_nHeight));
    if (m_pU)
        std::memset(m_pU, 128, static_cast<size_t>(m_nUStride) * chromaRows);
    if (m_pV)
        std::memset(m_pV, 128, static_cast<size_t>(m_nVStride) * chromaRows);
}

bool CFrameImage::AllocRGB(int width, int height, bool clear)
{
    FreeRGB();
    m_nRgbWidth = width;
    m_nRgbHeight = height;
    if (m_nRgbWidth < 0 || m_nRgbHeight < 0)
        return false;
    // The width is multiplied in 64 bits, so a large width fails the stride check instead of
    // overflowing an int.
    const int64_t stride = RoundedStride(int64_t{m_nRgbWidth} * 4);
    if (stride < 0)
        return false;
    m_nRgbStride = static_cast<int>(stride);
    BYTE* first = AllocPlane(m_rgbBlock, stride, m_nRgbHeight);
    if (!first)
        return false;
    m_pRgb = first;
    if (clear)
        ClearRGB();
    return true;
}

bool CFrameImage::CreateSurface(IDirectDraw* directDraw, int width, int height, bool clear)
{
    m_nRgbWidth = width;
    m_nRgbHeight = height;
    if (!directDraw)
        return false;
    DDSURFACEDESC desc = Rgb32SurfaceDesc(m_nRgbWidth, m_nRgbHeight, DDSCAPS_SYSTEMMEMORY);
    if (FAILED(directDraw->CreateSurface(&desc, &m_spSurface, nullptr)) || !m_spSurface)
        return false;
    if (clear)
        ClearRGB();
    return true;
}

int CFrameImage::LockRGB(BYTE** bits, DWORD flags)
{
    if (!m_spSurface) {
        *bits = m_pRgb;
        return m_nRgbStride;
    }
    LONG pitch = 0;
    *bits = LockWholeSurface(m_spSurface, flags, &pitch);
    if (!*bits) {
        // Only one restore and retry is made; if that lock fails too, bits stays null.
        RestoreIfLost(m_spSurface);
        *bits = LockWholeSurface(m_spSurface, flags, &pitch);
    }
    return static_cast<int>(pitch);
}

void CFrameImage::UnlockRGB(BYTE* bits)
{
    if (m_spSurface)
        m_spSurface->Unlock(bits);
}

void CFrameImage::ClearRGB()
{
    CImageLock lock(this, DDLOCK_WRITEONLY);
    if (lock.Bits())
        std::memset(lock.Bits(), 0, static_cast<size_t>(lock.Pitch()) * static_cast<size_t>(m_nRgbHeight));
}

void CFrameImage::FreeRGB()
{
    m_spSurface.Release();
    m_rgbBlock.Free();
    m_pRgb = nullptr;
}

void CFrameImage::FreeYUV()
{
    m_yBlock.Free();
    m_uBlock.Free();
    m_vBlock.Free();
    m_pY = m_pU = m_pV = nullptr;
}

void CFrameImage::HoldSample(IVideoSample* sample, const PictureShape& shape)
{
    // With both freed, Planes() is incomplete and RgbReady() is false: only the reference is left
    // to read.
    FreeYUV();
    FreeRGB();
    m_spSample = sample; // takes the new reference first: it may be the one held
    m_sampleSize = shape.size;
    m_bBottomUp = shape.bottomUp;
}

void CFrameImage::HoldPixels(bool bottomUp)
{
    // The pixels are not touched; only the reference is dropped and the row order recorded.
    m_spSample.Release();
    m_bBottomUp = bottomUp;
}
