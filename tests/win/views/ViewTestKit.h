#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "imaging/ImagingInit.h"
#include "tests/win/fakes/FakeFormats.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "tests/win/fakes/GuardedFrame.h"
#include "zavtarvex5.h"

class CVideoView;

// ---- Host windows and reading the screen back -----------------------------

// A host window for a view: a borderless top-level popup (outer and client
// rectangles coincide), or a child of such a popup. Paint, size, move and
// display-change messages go to the control set on it, as a host forwards
// them, or to the view, validated first as the control does.
class TestWindow
{
public:
    enum class Kind { Popup, Child };
    TestWindow(int x, int y, int width, int height, Kind kind = Kind::Popup);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    void SetView(CVideoView* view) { m_pView = view; }
    // A control instead of a view (not referenced: the test owns it).
    void SetControl(ITarvex5* control) { m_pControl = control; }
    // Client coordinates of the host window to screen coordinates.
    POINT ToScreen(int x, int y) const;
    // How many display-change notifications reached the window.
    int DisplayChanges() const { return m_nDisplayChanges; }
    // Runs once, inside the window procedure, when the window is next shown
    // (WM_SHOWWINDOW), as a host's handler of that message would.
    void OnNextShow(std::function<void()> handler) { m_onShow = std::move(handler); }
    // Runs once, inside the window procedure, at the next WM_ERASEBKGND, as a
    // host's handler of that message would.
    void OnNextErase(std::function<void()> handler) { m_onErase = std::move(handler); }

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hParent = nullptr;
    HWND m_hWnd = nullptr;
    CVideoView* m_pView = nullptr;
    int m_nDisplayChanges = 0;
    ITarvex5* m_pControl = nullptr;
    std::function<void()> m_onShow;
    std::function<void()> m_onErase;
};

// Runs the message loop for a while, so painting and blits reach the screen.
void Pump(DWORD ms = 300);
// One pixel of the screen as 0x00RRGGBB.
uint32_t ScreenPixel(POINT at);
uint32_t WindowPixel(const TestWindow& window, int x, int y);

// The BT.601 limited-range conversion as a formula, as 0x00RRGGBB.
uint32_t Yuv601ToRgb(int y, int u, int v);
// A COLORREF (0x00BBGGRR) as 0x00RRGGBB.
uint32_t RgbOf(COLORREF colour);
// Whether every channel differs by at most maxDiff; the message shows both.
::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int maxDiff = 3);
// Whether two rectangles are the same; the message shows both.
::testing::AssertionResult RectIs(const RECT& actual, const RECT& expected);

// ---- Companion fakes --------------------------------------------------------

// The view's transform: records the commands and hands each frame back
// unchanged (a new reference), or nothing when told. Told to refuse the
// output format, it fails that command as the companion does for a size or
// pixel format it cannot make; given a picture of its own output, it hands
// that back for every frame, as the companion keeps its earlier output.
// Given a hook, it runs it first, once, at the next frame it is handed
// (inside the view's SendData, under the view's lock).
class FakeTransform : public FakeUnknown<IVideoTransform>
{
public:
    explicit FakeTransform(std::shared_ptr<FakeLiveCount> live) : FakeUnknown(IID_IVideoTransform, std::move(live)) {}
    STDMETHODIMP SendCommand(int code, IUnknown* pIn, IUnknown** ppOut) override;

    std::vector<int> m_commands;
    bool m_bGiveNothing = false;
    bool m_bRefuseOutputFormat = false;
    zav::CComPtr<IUnknown> m_spOutput; // handed back in place of each frame when set
    std::function<void()> m_onNextFrame; // set while no frame is in the view
};

// Answers CoCreateInstance for the view's format and transform with fakes in
// this apartment while it lives. The format made is the view's empty input
// format; the last transform made is kept for the test to look at.
class FakeComponents
{
public:
    FakeComponents();
    ~FakeComponents();

    std::shared_ptr<FakeLiveCount> Live() const { return m_live; }
    FakeTransform* LastTransform() const { return m_pLastTransform; }
    FormatValues m_initialFormat;

private:
    class Factory;
    std::shared_ptr<FakeLiveCount> m_live = std::make_shared<FakeLiveCount>();
    FakeTransform* m_pLastTransform = nullptr; // not referenced
    Factory* m_pFormatFactory = nullptr;
    Factory* m_pTransformFactory = nullptr;
    DWORD m_dwFormatCookie = 0;
    DWORD m_dwTransformCookie = 0;
};

