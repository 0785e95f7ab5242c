// zavshot x y width height out.bmp: saves a rectangle of the screen as a
// 32-bit top-down BMP, read through GDI as the view tests read pixels.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6) {
        std::fputs("usage: zavshot x y width height out.bmp\n", stderr);
        return 2;
    }
    // _wtoi returns 0 for text that is not a number, so a bad width or height fails the check
    // below.
    const int x = _wtoi(argv[1]), y = _wtoi(argv[2]), w = _wtoi(argv[3]), h = _wtoi(argv[4]);
    // The cap keeps w*h*4 within a DWORD: 16384*16384*4 is 1073741824.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return 2;

    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 is the top screen row, and the file keeps
    // that order.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = mem && dib;
    if (ok) {
        HGDIOBJ old = ::SelectObject(mem, dib);
        ok = ::BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(mem, old);
    }
    if (ok) {
        // Rows of 32-bit pixels need no padding, so the size is w*h*4; for example, 100x50 gives
        // 20000 bytes.
        const DWORD pixelBytes = static_cast<DWORD>(w) * static_cast<DWORD>(h) * 4;
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        // With 32 bits per pixel there is no colour table, so the pixels follow the two headers
        // directly.
        file.bfOffBits = sizeof(file) + sizeof(bi.bmiHeader);
        file.bfSize = file.bfOffBits + pixelBytes;
        FILE* out = _wfopen(argv[5], L"wb");
        // The && chain stops at the first failed open or write, leaving ok false.
        ok = out && std::fwrite(&file, sizeof(file), 1, out) == 1 &&
             std::fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, out) == 1 &&
             std::fwrite(bits, pixelBytes, 1, out) == 1;
        // fclose can report a buffered write that failed late, and a failure there also clears ok.
        if (out)
            ok = std::fclose(out) == 0 && ok;
    }
    if (dib)
        ::DeleteObject(dib);
    if (mem)
        ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    // Exit code 2 means bad arguments, 1 means a failed capture or write, and 0 means success.
    return ok ? 0 : 1;
}
