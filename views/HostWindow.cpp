/*
 * Compares the window's owning thread with the caller's, then makes the direct call or a
 * non-waiting one, or nothing.
 */
#include "views/HostWindow.h"

namespace {

bool OnWindowThread(HWND hWnd) { return ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId(); }

} // namespace

void ShowHostWindow(HWND hWnd)
{
    if (OnWindowThread(hWnd))
        ::ShowWindow(hWnd, SW_SHOWNORMAL);
    else
        ::ShowWindowAsync(hWnd, SW_SHOWNORMAL);
}

void UpdateHostWindow(HWND hWnd)
{
    if (OnWindowThread(hWnd))
        ::UpdateWindow(hWnd);
}

void ValidateHostWindow(HWND hWnd)
{
    if (!OnWindowThread(hWnd))
        return;
    // An empty BeginPaint and EndPaint pair validates the region without drawing.
    PAINTSTRUCT ps = {};
    ::BeginPaint(hWnd, &ps);
    ::EndPaint(hWnd, &ps);
}
