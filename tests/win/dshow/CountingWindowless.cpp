/*
 * Records each windowless-control call with the arguments the tests compare, then hands it to the
 * aggregated renderer's own control. Every interface method builds a WindowlessCall, fills only
 * the fields that call takes, and passes it with a lambda to Forward. Forward logs it in the
 * shared CWindowlessLog before it asks the inner object for its control. Tests read the log back
 * with Take, which empties it. Equality and printing let gtest compare recorded calls with
 * expected ones and show both when they differ.
 */
#include "tests/win/dshow/CountingWindowless.h"

#include <utility>

bool WindowlessCall::operator==(const WindowlessCall& other) const
{
    // Compares every field, the destination rectangle through EqualRect, so fields a call leaves
    // unset must sit at the same defaults on both sides.
    return name == other.name && window == other.window && dcWindow == other.dcWindow &&
           sourceRect == other.sourceRect && ::EqualRect(&dest, &other.dest) && colour == other.colour;
}

std::ostream& operator<<(std::ostream& os, const WindowlessCall& call)
{
    // The colour is printed in hex and the stream is switched back to decimal, so numbers written
    // later in the same message are not left in hex.
    return os << call.name << "(window " << call.window << ", DC of " << call.dcWindow << ", source "
              << (call.sourceRect ? "given" : "none") << ", dest {" << call.dest.left << ", " << call.dest.top << ", "
              << call.dest.right << ", " << call.dest.bottom << "}, colour 0x" << std::hex << call.colour << std::dec
              << ")";
}

void CWindowlessLog::Add(WindowlessCall call)
{
    FakeLock::Hold hold(m_lock);
    // The lock lets calls arriving on several threads append without losing entries.
    m_calls.push_back(std::move(call));
}

std::vector<WindowlessCall> CWindowlessLog::Take()
{
    FakeLock::Hold hold(m_lock);
    // Swaps the list for an empty one under the same lock, so a call added during a Take lands in
    // the next batch and none is returned twice.
    return std::exchange(m_calls, {});
}

bool CCountingWindowless::InnerAnswers() const
{
    IUnknown* real = nullptr;
    // Probes for the inner control and drops the reference at once. It answers false when no inner
    // object is set yet or it lacks the interface, and the outer QueryInterface then declines the
    // interface.
    if (!m_pInner || FAILED(m_pInner->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void**>(&real))))
        return false;
    real->Release();
    return true;
}

template <class F>
HRESULT CCountingWindowless::Forward(WindowlessCall call, F f)
{
    // Logged before the inner object is asked, so a call still shows in the log when it fails with
    // E_UNEXPECTED for want of an inner control.
    m_log.Add(std::move(call));
    // Asked for at each call, not kept: the aggregated object's interfaces
    // count on the outer object, which a kept one would hold alive.
    IVMRWindowlessControl* real = nullptr;
    if (!m_pInner || FAILED(m_pInner->QueryInterface(IID_IVMRWindowlessControl, reinterpret_cast<void**>(&real))))
        return E_UNEXPECTED;
    // The lambda uses the caller's arguments by reference and returns the inner control's HRESULT
    // unchanged. The reference is released only after that call returns.
    const HRESULT hr = f(real);
    real->Release();
    return hr;
}

STDMETHODIMP CCountingWindowless::GetNativeVideoSize(LONG* width, LONG* height, LONG* arWidth, LONG* arHeight)
{
    return Forward({"GetNativeVideoSize"},
                   [&](IVMRWindowlessControl* c) { return c->GetNativeVideoSize(width, height, arWidth, arHeight); });
}

STDMETHODIMP CCountingWindowless::GetMinIdealVideoSize(LONG* width, LONG* height)
{
    return Forward({"GetMinIdealVideoSize"},
                   [&](IVMRWindowlessControl* c) { return c->GetMinIdealVideoSize(width, height); });
}

STDMETHODIMP CCountingWindowless::GetMaxIdealVideoSize(LONG* width, LONG* height)
{
    return Forward({"GetMaxIdealVideoSize"},
                   [&](IVMRWindowlessControl* c) { return c->GetMaxIdealVideoSize(width, height); });
}

STDMETHODIMP CCountingWindowless::SetVideoPosition(const LPRECT source, const LPRECT dest)
{
    WindowlessCall call{"SetVideoPosition"};
    // Only whether a source rectangle was passed is kept; a null dest leaves dest as the empty
    // rectangle {0, 0, 0, 0}.
    call.sourceRect = source != nullptr;
    if (dest)
        call.dest = *dest;
    return Forward(std::move(call), [&](IVMRWindowlessControl* c) { return c->SetVideoPosition(source, dest); });
}

STDMETHODIMP CCountingWindowless::GetVideoPosition(LPRECT source, LPRECT dest)
{
    return Forward({"GetVideoPosition"}, [&](IVMRWindowlessControl* c) { return c->GetVideoPosition(source, dest); });
}

STDMETHODIMP CCountingWindowless::GetAspectRatioMode(DWORD* mode)
{
    return Forward({"GetAspectRatioMode"}, [&](IVMRWindowlessControl* c) { return c->GetAspectRatioMode(mode); });
}

STDMETHODIMP CCountingWindowless::SetAspectRatioMode(DWORD mode)
{
    return Forward({"SetAspectRatioMode"}, [&](IVMRWindowlessControl* c) { return c->SetAspectRatioMode(mode); });
}

STDMETHODIMP CCountingWindowless::SetVideoClippingWindow(HWND hwnd)
{
    WindowlessCall call{"SetVideoClippingWindow"};
    call.window = hwnd;
    return Forward(std::move(call), [&](IVMRWindowlessControl* c) { return c->SetVideoClippingWindow(hwnd); });
}

STDMETHODIMP CCountingWindowless::RepaintVideo(HWND hwnd, HDC hdc)
{
    WindowlessCall call{"RepaintVideo"};
    call.window = hwnd;
    // The DC is the caller's for this call only: what it draws into is
    // read now.
    call.dcWindow = hdc ? ::WindowFromDC(hdc) : nullptr;
    return Forward(std::move(call), [&](IVMRWindowlessControl* c) { return c->RepaintVideo(hwnd, hdc); });
}

STDMETHODIMP CCountingWindowless::DisplayModeChanged()
{
    return Forward({"DisplayModeChanged"}, [](IVMRWindowlessControl* c) { return c->DisplayModeChanged(); });
}

STDMETHODIMP CCountingWindowless::GetCurrentImage(BYTE** dib)
{
    return Forward({"GetCurrentImage"}, [&](IVMRWindowlessControl* c) { return c->GetCurrentImage(dib); });
}

STDMETHODIMP CCountingWindowless::SetBorderColor(COLORREF colour)
{
    WindowlessCall call{"SetBorderColor"};
    call.colour = colour;
    return Forward(std::move(call), [&](IVMRWindowlessControl* c) { return c->SetBorderColor(colour); });
}

STDMETHODIMP CCountingWindowless::GetBorderColor(COLORREF* colour)
{
    return Forward({"GetBorderColor"}, [&](IVMRWindowlessControl* c) { return c->GetBorderColor(colour); });
}

STDMETHODIMP CCountingWindowless::SetColorKey(COLORREF colour)
{
    // Only the name is logged here, so two SetColorKey calls with different colours compare equal.
    return Forward({"SetColorKey"}, [&](IVMRWindowlessControl* c) { return c->SetColorKey(colour); });
}

STDMETHODIMP CCountingWindowless::GetColorKey(COLORREF* colour)
{
    return Forward({"GetColorKey"}, [&](IVMRWindowlessControl* c) { return c->GetColorKey(colour); });
}
