#pragma once

#include <windows.h>

#include "zavtarvex5.h"

// What a host program of the control needs around it: its window, its
// message loop, its events sink connected. The host's thread only.

// A borderless top-level window of the given size, at most the screen's, in
// the middle of the screen; null when it cannot be made.
HWND MakeHostWindow(const wchar_t* name, WNDPROC proc, int width, int height);

// Pumps messages, waking at least every stepMs, until done() or ms passed.
template <class Done>
void PumpMessages(double ms, DWORD stepMs, Done done)
{
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (!done() && ::GetTickCount64() < end) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, stepMs, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// p's interface iid as a new reference, or null.
template <class T>
T* Query(IUnknown* p, REFIID iid)
{
    T* out = nullptr;
    if (p)
        p->QueryInterface(iid, reinterpret_cast<void**>(&out));
    return out;
}

// Advises sink of the control's events: point holds a reference and cookie
// the connection, or point is null when it could not be made.
void ConnectEvents(ITarvex5* control, IDispatch* sink, IConnectionPoint*& point, DWORD& cookie);
