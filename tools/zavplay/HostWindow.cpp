/*
 * Builds the host's centred popup window and attaches an event sink to the control's connection
 * point.
 */
#include "tools/zavplay/HostWindow.h"

#include <algorithm>

HWND MakeHostWindow(const wchar_t* name, WNDPROC proc, int width, int height)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // The size is clamped to the screen so the centring offsets below stay non-negative; for
    // example, a width of 1920 on a 1280-pixel screen becomes 1280 at x 0.
    width = std::min(width, screenW);
    height = std::min(height, screenH);
    return ::CreateWindowExW(0, name, name, WS_POPUP | WS_VISIBLE, (screenW - width) / 2, (screenH - height) / 2, width,
                             height, nullptr, nullptr, wc.hInstance, nullptr);
}

void ConnectEvents(ITarvex5* control, IDispatch* sink, IConnectionPoint*& point, DWORD& cookie)
{
    point = nullptr;
    if (IConnectionPointContainer* container =
            Query<IConnectionPointContainer>(control, IID_IConnectionPointContainer)) {
        // When Advise fails, the point is released and set to null, so callers can tell from point
        // alone whether to Unadvise; cookie is then meaningless.
        if (SUCCEEDED(container->FindConnectionPoint(DIID__ITarvex5Events, &point)) && point &&
            FAILED(point->Advise(sink, &cookie))) {
            point->Release();
            point = nullptr;
        }
        container->Release();
    }
}
