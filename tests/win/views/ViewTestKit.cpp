/*
 * Provides the harness that video-view tests use on Windows. Host windows route paint, size, move
 * and display-change messages through one window procedure to a view or control set on them. Pixel
 * helpers read the screen back, and colour and rectangle checks report both values when they
 * differ. FakeComponents registers two class factories, so CoCreateInstance yields FakeVideoFormat
 * and FakeTransform objects that share one live count. Messages reach the procedure only while
 * Pump or another message loop runs.
 */
#include "tests/win/views/ViewTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "resources/InterfaceCodes.h"
#include "views/HostWindow.h"
#include "views/VideoView.h"

// ---- Host windows ----------------------------------------------------------

namespace {

const wchar_t kClassName[] = L"ZavViewTestHost";

void RegisterHostClass(WNDPROC proc)
{
    // The static initialiser runs once per process, so only the first caller's procedure is
    // registered and a failed registration is never retried.
    static const bool registered = [proc] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

} // namespace

TestWindow::TestWindow(int x, int y, int width, int height, Kind kind)
{
    RegisterHostClass(&TestWindow::WndProc);
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    if (kind == Kind::Popup) {
        m_hWnd = CreateWindowExW(WS_EX_TOPMOST, kClassName, L"view host", WS_POPUP | WS_VISIBLE, x, y, width, height,
                                 nullptr, nullptr, inst, nullptr);
    } else {
        // The parent covers the child with a margin, so the child's screen
        // place is the parent's plus the offset.
        m_hParent = CreateWindowExW(WS_EX_TOPMOST, kClassName, L"view parent", WS_POPUP | WS_VISIBLE, x - 20, y - 20,
                                    width + 40, height + 40, nullptr, nullptr, inst, nullptr);
        // The child sits at (20, 20) inside a parent placed at (x - 20, y - 20), so its client
        // origin lands on screen at (x, y); e.g. x = 120 puts the parent at 100.
        m_hWnd = CreateWindowExW(0, kClassName, L"view host", WS_CHILD | WS_VISIBLE, 20, 20, width, height, m_hParent,
                                 nullptr, inst, nullptr);
    }
    // Until this point the user data is zero, so messages sent during CreateWindowExW find no
    // object and go straight to DefWindowProcW.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Lets the creation and show messages be handled before the constructor returns.
    Pump(100);
}

TestWindow::~TestWindow()
{
    // Cleared first, so messages sent while the window is destroyed no longer reach this object or
    // its view.
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
    if (m_hParent)
        DestroyWindow(m_hParent);
}

POINT TestWindow::ToScreen(int x, int y) const
{
    POINT p = {x, y};
    ClientToScreen(m_hWnd, &p);
    return p;
}

namespace {

// Paint, size, move and display change go to the control, as a host
// forwards them.
bool Forward(ITarvex5* control, UINT msg)
{
    switch (msg) {
    case WM_PAINT: control->OnPaint(); return true;
    case WM_SIZE: control->OnSize(); return true;
    case WM_MOVE: control->OnMove(); return true;
    case WM_DISPLAYCHANGE: control->OnDisplayChange(); return true;
    default: return false;
    }
}

// A view alone gets them as the control hands them on: a notification that
// paints comes after the window has been validated.
bool Forward(CVideoView* view, UINT msg)
{
    void (CVideoView::*notify)() = nullptr;
    switch (msg) {
    case WM_PAINT: notify = &CVideoView::OnPaint; break;
    case WM_SIZE: notify = &CVideoView::OnSize; break;
    case WM_MOVE: notify = &CVideoView::OnMove; break;
    case WM_DISPLAYCHANGE: notify = &CVideoView::OnDisplayChange; break;
    default: return false;
    }
    // WM_PAINT returns 0 without BeginPaint, so the window is validated here; otherwise its update
    // region stays invalid and WM_PAINT keeps coming.
    if (msg == WM_PAINT || view->PaintsOnWindowChange())
        ValidateHostWindow(view->GetWindowHandle());
    (view->*notify)();
    return true;
}

} // namespace

LRESULT CALLBACK TestWindow::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // The parent window shares the class but never gets user data, so these checks confine
    // counting and hooks to the host window itself.
    if (msg == WM_DISPLAYCHANGE && self && self->m_hWnd == hWnd)
        ++self->m_nDisplayChanges;
    // A nonzero wParam means the window is being shown. std::exchange empties the handler before
    // calling it, so it runs once even if it re-enters the procedure or sets a new one.
    if (msg == WM_SHOWWINDOW && wParam && self && self->m_hWnd == hWnd && self->m_onShow)
        std::exchange(self->m_onShow, nullptr)();
    if (self && self->m_hWnd == hWnd && (self->m_pView || self->m_pControl)) {
        if (msg == WM_ERASEBKGND) {
            if (self->m_onErase)
                std::exchange(self->m_onErase, nullptr)();
            // Reporting the background as erased keeps DefWindowProcW from touching pixels the
            // view has drawn.
            return 1;
        }
        // When both are set, the view wins and the control gets nothing.
        if (self->m_pView ? Forward(self->m_pView, msg) : Forward(self->m_pControl, msg))
            return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void Pump(DWORD ms)
{
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; the do-while
    // drains the queue at least once even for ms = 0.
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

uint32_t ScreenPixel(POINT at)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // A 32-bit DIB stores each pixel as B, G, R and a spare byte, which read as a little-endian
    // dword is 0xXXRRGGBB; the mask drops the spare byte.
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, 1, 1, screen, at.x, at.y, SRCCOPY);
    // GDI may batch the BitBlt, so it is flushed before the bits are read directly.
    GdiFlush();
    const uint32_t pixel = *static_cast<uint32_t*>(bits) & 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixel;
}

uint32_t WindowPixel(const TestWindow& window, int x, int y)
{
    return ScreenPixel(window.ToScreen(x, y));
}

// Example: (145, 54, 34) gives c = 150.156, r = 0.132 → 0, g = 255.512 → 256 clamped to 255, b =
// 0.824 → 1, so 0x00FF01.
uint32_t Yuv601ToRgb(int y, int u, int v)
{
    const double c = 1.164 * (y - 16);
    auto clamp = [](double x) { return static_cast<uint32_t>(std::clamp(std::lround(x), 0L, 255L)); };
    const uint32_t r = clamp(c + 1.596 * (v - 128));
    const uint32_t g = clamp(c - 0.391 * (u - 128) - 0.813 * (v - 128));
    const uint32_t b = clamp(c + 2.018 * (u - 128));
    return (r << 16) | (g << 8) | b;
}

uint32_t RgbOf(COLORREF colour)
{
    // COLORREF keeps red in the low byte, so the channels are swapped into 0x00RRGGBB.
    return (uint32_t{GetRValue(colour)} << 16) | (uint32_t{GetGValue(colour)} << 8) | GetBValue(colour);
}

::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int maxDiff)
{
    // Each byte is compared on its own; a difference of 1 in any channel fails when maxDiff is 0.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > maxDiff) {
            char text[64];
            std::snprintf(text, sizeof(text), "got 0x%06X, expected 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RectIs(const RECT& actual, const RECT& expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    char text[128];
    std::snprintf(text, sizeof(text), "got {%ld, %ld, %ld, %ld}, expected {%ld, %ld, %ld, %ld}", actual.left,
                  actual.top, actual.right, actual.bottom, expected.left, expected.top, expected.right,
                  expected.bottom);
    return ::testing::AssertionFailure() << text;
}

// ---- Companion fakes -------------------------------------------------------

STDMETHODIMP FakeTransform::SendCommand(int code, IUnknown* pIn, IUnknown** ppOut)
{
    // Every command is recorded, including ones refused below.
    m_commands.push_back(code);
    // The hook is emptied before it runs, so it fires on one frame only, before any output is
    // chosen.
    if (code == kCmdProcessSample && m_onNextFrame)
        std::exchange(m_onNextFrame, nullptr)();
    if (ppOut)
        *ppOut = nullptr;
    if (code == kCmdSetOutputFormat && m_bRefuseOutputFormat)
        return E_INVALIDARG;
    // The caller gets a new reference either to the set output or to the input itself; with
    // m_bGiveNothing set, *ppOut stays null while S_OK is still returned.
    if (code == kCmdProcessSample && ppOut && pIn && !m_bGiveNothing) {
        *ppOut = m_spOutput ? m_spOutput.Get() : pIn;
        (*ppOut)->AddRef();
    }
    return S_OK;
}

class FakeComponents::Factory : public IClassFactory
{
public:
    Factory(FakeComponents& owner, bool transform) : m_owner(owner), m_bTransform(transform) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
    // Release never deletes; FakeComponents owns and deletes both factories.
    STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        if (m_bTransform) {
            auto* t = new FakeTransform(m_owner.m_live);
            // Kept without a reference, so the pointer is only good while the view holds the
            // transform.
            m_owner.m_pLastTransform = t;
            object = static_cast<IVideoTransform*>(t);
        } else {
            object = static_cast<IVideoFormat*>(FakeVideoFormat::Create(m_owner.m_initialFormat, m_owner.m_live));
        }
        // QueryInterface adds the caller's reference, and the following Release drops the one from
        // creation.
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    FakeComponents& m_owner;
    const bool m_bTransform;
    ULONG m_nRef = 1;
};

FakeComponents::FakeComponents()
    : m_pFormatFactory(new Factory(*this, false)), m_pTransformFactory(new Factory(*this, true))
{
    // m_initialFormat is read when an instance is created, not here, so a test may set it after
    // construction.
    CoRegisterClassObject(CLSID_VideoFormat, m_pFormatFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &m_dwFormatCookie);
    CoRegisterClassObject(CLSID_VideoTransform, m_pTransformFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &m_dwTransformCookie);
}

FakeComponents::~FakeComponents()
{
    // Revoked before deletion, so COM stops handing out factories that are about to be freed.
    CoRevokeClassObject(m_dwFormatCookie);
    CoRevokeClassObject(m_dwTransformCookie);
    delete m_pFormatFactory;
    delete m_pTransformFactory;
}

