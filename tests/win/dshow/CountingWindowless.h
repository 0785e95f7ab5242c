#pragma once

#include <windows.h>

#include <dshow.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/win/fakes/FakeLock.h"

// One call on a renderer's windowless control, with the arguments the
// tests judge; the fields a call does not take stay empty.
struct WindowlessCall
{
    std::string name;
    HWND window = nullptr;   // SetVideoClippingWindow, RepaintVideo
    HWND dcWindow = nullptr; // RepaintVideo: the window its DC draws into, at the call
    bool sourceRect = false; // SetVideoPosition: a source rectangle was given
    RECT dest = {};          // SetVideoPosition
    COLORREF colour = 0;     // SetBorderColor

    bool operator==(const WindowlessCall& other) const;
};
std::ostream& operator<<(std::ostream& os, const WindowlessCall& call);

// The calls recorded so far, from any thread.
class CWindowlessLog
{
public:
    void Add(WindowlessCall call);
    // The calls since the last Take, oldest first.
    std::vector<WindowlessCall> Take();

private:
    FakeLock m_lock; // guards m_calls
    std::vector<WindowlessCall> m_calls;
};

// The windowless control an aggregating stand-in hands out in place of the
// aggregated renderer's: each call is forwarded to the renderer's own
// control and recorded with its arguments. It lives inside the stand-in's
// object and answers IUnknown as that object does.
class CCountingWindowless final : public IVMRWindowlessControl
{
public:
    CCountingWindowless(IUnknown* outer, CWindowlessLog& log) : m_pOuter(outer), m_log(log) {}
    CCountingWindowless(const CCountingWindowless&) = delete;
    CCountingWindowless& operator=(const CCountingWindowless&) = delete;

    // The aggregated object, not referenced; calls before it is set fail.
    void SetInner(IUnknown* inner) { m_pInner = inner; }
    // Whether the aggregated object has a windowless control to stand for.
    bool InnerAnswers() const;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_pOuter->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pOuter->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pOuter->Release(); }

    STDMETHODIMP GetNativeVideoSize(LONG* width, LONG* height, LONG* arWidth, LONG* arHeight) override;
    STDMETHODIMP GetMinIdealVideoSize(LONG* width, LONG* height) override;
    STDMETHODIMP GetMaxIdealVideoSize(LONG* width, LONG* height) override;
    STDMETHODIMP SetVideoPosition(const LPRECT source, const LPRECT dest) override;
    STDMETHODIMP GetVideoPosition(LPRECT source, LPRECT dest) override;
    STDMETHODIMP GetAspectRatioMode(DWORD* mode) override;
    STDMETHODIMP SetAspectRatioMode(DWORD mode) override;
    STDMETHODIMP SetVideoClippingWindow(HWND hwnd) override;
    STDMETHODIMP RepaintVideo(HWND hwnd, HDC hdc) override;
    STDMETHODIMP DisplayModeChanged() override;
    STDMETHODIMP GetCurrentImage(BYTE** dib) override;
    STDMETHODIMP SetBorderColor(COLORREF colour) override;
    STDMETHODIMP GetBorderColor(COLORREF* colour) override;
    STDMETHODIMP SetColorKey(COLORREF colour) override;
    STDMETHODIMP GetColorKey(COLORREF* colour) override;

private:
    // Calls f with the aggregated object's own control, recording `call`
    // first.
    template <class F>
    HRESULT Forward(WindowlessCall call, F f);

    IUnknown* const m_pOuter; // the object this lives in
    IUnknown* m_pInner = nullptr;
    CWindowlessLog& m_log;
};
