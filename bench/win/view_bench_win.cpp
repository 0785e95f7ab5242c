// The views' per-frame work under Wine: a 1920 x 1080 frame into a
// 1280 x 720 window, phase by phase on the code each view runs (YUV view:
// transform, scale + convert, surface lock/unlock, blit; RGB view:
// transform, RGB scale with and without a resize cache, staging blit,
// blit), then each view's own prepare + present as the playback thread
// calls it. Median and 95th percentile over the frames, in milliseconds.
// First, the registered companion DLL's transform beside a copy and a
// conversion of the same frames (TransformRatios.h).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/win/TransformRatios.h"
#include "bench/win/ViewBenchKit.h"
#include "com/ComObject.h"
#include "com/Module.h"
#include "companions/VideoFormat.h"
#include "companions/VideoTransform.h"
#include "imaging/ColorConvert.h"
#include "imaging/ImagingInit.h"
#include "imaging/ResizeCache.h"
#include "views/DDVideo.h"
#include "views/DDrawScreen.h"
#include "views/FrameImage.h"
#include "views/GDIVideo.h"
#include "views/SurfaceLock.h"
#include "views/YuvScale.h"

namespace {

constexpr int kFrames = 400;
constexpr int kDstW = 1280, kDstH = 720;

struct Timings
{
    const char* name;
    std::vector<double> ms;
    void Report()
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-28s median %7.3f ms   p95 %7.3f ms   (%zu frames)\n", name, ms[ms.size() / 2],
                    ms[ms.size() * 95 / 100], ms.size());
    }
};

LRESULT CALLBACK HostProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Answers CoCreateInstance for the view's transform and format with the
// stand-ins linked here.
template <class T>
class Factory : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_IClassFactory) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        return zav::CreateComObject<T>(nullptr, riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The DirectDraw objects for the window, the offscreen surface in video
// memory when it can be had.
bool SetUpScreen(CDDrawScreen& screen, HWND hWnd, bool* inVideo)
{
    screen.ReadDesktop();
    if (screen.CreatePrimary(hWnd) && screen.CreateOffscreen(kDstW, kDstH, true, inVideo) &&
        screen.AttachClipper(hWnd))
        return true;
    std::printf("DirectDraw could not be set up\n");
    return false;
}

// Drives a view as the playback thread does: prepare, then present at the
// due time.
void TimeView(CVideoView* view, IUnknown* frame)
{
    Timings tPrepare{"view SendData(prepare)"}, tPresent{"view RedrawData(present)"};
    for (int i = 0; i < kFrames; ++i) {
        double t0 = NowMs();
        view->SendData(frame, false);
        double t1 = NowMs();
        view->RedrawData(true);
        double t2 = NowMs();
        tPrepare.ms.push_back(t1 - t0);
        tPresent.ms.push_back(t2 - t1);
        if (i % 32 == 0)
            Pump();
    }
    std::printf("== the view's own calls\n");
    tPrepare.Report();
    tPresent.Report();
}

// The RGB view's phases: a bottom-up RGB32 picture scaled into a locked
// system-memory image surface (from its last row, so the surface is
// top-down), staged into the video-memory offscreen surface, presented.
void TimeRgbPhases(HWND hWnd, IUnknown* frame, IVideoTransform* transform)
{
    CDDrawScreen screen;
    bool inVideo = false;
    if (!SetUpScreen(screen, hWnd, &inVideo))
        return;
    CFrameImage image;
    if (!inVideo || !image.CreateSurface(screen.DirectDraw(), kDstW, kDstH, true))
        image.AllocRGB(kDstW, kDstH, true);
    const RECT src = {0, 0, kDstW, kDstH};
    RECT dst = screen.WindowRect(hWnd);
    imaging::CResizeCache cache;
    Timings tTransform{"transform (RGB copy)"}, tScale{"RGB scale, no cache"}, tCached{"RGB scale, cached"},
        tStage{"staging blit"}, tBlit{"blit (Wine)"};
    for (int i = 0; i < kFrames; ++i) {
        double t0 = NowMs();
        IUnknown* picture = nullptr;
        transform->SendCommand(201, frame, &picture);
        double t1 = NowMs();
        zav::CComPtr<IVideoSample> sample;
        sample.QueryFrom(picture, IID_IVideoSample);
        BYTE* rows = nullptr;
        int pitch = 0;
        sample->GetPlane(0, &rows);
        sample->GetPitch(0, &pitch);
        double t2 = 0.0, t3 = 0.0;
        {
            CImageLock lock(&image, DDLOCK_WRITEONLY);
            BYTE* last = lock.Bits() + static_cast<ptrdiff_t>(kDstH - 1) * lock.Pitch();
            t2 = NowMs();
            imaging::ResizeRGB32(nullptr, rows, pitch, {kSrcW, kSrcH}, last, -lock.Pitch(), {kDstW, kDstH}, 2);
            t3 = NowMs();
            imaging::ResizeRGB32(&cache, rows, pitch, {kSrcW, kSrcH}, last, -lock.Pitch(), {kDstW, kDstH}, 2);
        }
        double t4 = NowMs();
        if (image.Surface())
            screen.Offscreen()->Blt(const_cast<RECT*>(&src), image.Surface(), const_cast<RECT*>(&src), DDBLT_ASYNC,
                                    nullptr);
        double t5 = NowMs();
        screen.Blit(dst, src, DDBLT_ASYNC);
        double t6 = NowMs();
        sample.Release();
        picture->Release();
        tTransform.ms.push_back(t1 - t0);
        tScale.ms.push_back(t3 - t2);
        tCached.ms.push_back(t4 - t3);
        tStage.ms.push_back(t5 - t4);
        tBlit.ms.push_back(t6 - t5);
        if (i % 32 == 0)
            Pump();
    }
    std::printf("== RGB view phases, 1920x1080 into 1280x720 (offscreen surface in %s memory, image %s)\n",
                inVideo ? "video" : "system", image.Surface() ? "surface" : "heap");
    for (Timings* t : {&tTransform, &tScale, &tCached, &tStage, &tBlit})
        t->Report();
}

} // namespace

int main()
{
    static zav::CDllModule module(nullptr, 0, nullptr, nullptr, 0);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // As the DLLs start it.
    imaging::InitImaging();
    TimeTransformRatios();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZavViewBench";
    RegisterClassW(&wc);
    HWND hWnd = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kDstW, kDstH, nullptr,
                                nullptr, wc.hInstance, nullptr);
    Pump();

    IUnknown* frame = MakeFrame(0);
    zav::CComPtr<IVideoTransform> transform;
    zav::CreateComObject<CVideoTransform>(nullptr, IID_IVideoTransform, reinterpret_cast<void**>(&transform));
    VideoFormatInfo info;
    info.width = kSrcW;
    info.height = kSrcH;
    zav::CComPtr<IUnknown> format;
    CVideoFormat::Create(info, &format);
    transform->SendCommand(16, format, nullptr);

    CDDrawScreen screen;
    bool inVideo = false;
    if (!SetUpScreen(screen, hWnd, &inVideo))
        return 1;
    CFrameImage image;
    image.AllocYUV(kDstW, kDstH, true);
    const YuvPlanes own = image.Planes();
    YuvScaleCaches scaleCaches; // kept from frame to frame, as the view keeps them
    const RECT src = {0, 0, kDstW, kDstH};
    RECT dst = screen.WindowRect(hWnd);

    Timings tTransform{"transform"}, tScale{"scale (3 planes)"}, tConvert{"convert to RGB32"},
        tScaleConvert{"scale + convert"}, tLock{"lock + unlock"}, tOwn{"own work, no transform"}, tBlit{"blit (Wine)"};
    for (int i = 0; i < kFrames; ++i) {
        double t0 = NowMs();
        IUnknown* picture = nullptr;
        transform->SendCommand(201, frame, &picture);
        double t1 = NowMs();
        zav::CComPtr<IVideoSample> sample;
        sample.QueryFrom(picture, IID_IVideoSample);
        YuvPlanes planes;
        for (int p = 0; p < 3; ++p) {
            sample->GetPlane(p, &planes.plane[p]);
            sample->GetPitch(p, &planes.pitch[p]);
        }
        ScaleYuv420(planes, {kSrcW, kSrcH}, own, {kDstW, kDstH}, scaleCaches);
        double t2 = NowMs();
        LONG pitch = 0;
        BYTE* bits = LockWholeSurface(screen.Offscreen(), DDLOCK_WRITEONLY, &pitch);
        double t3 = NowMs();
        imaging::ConvertYUV420ToRGB32(bits, pitch, own.plane[0], own.plane[1], own.plane[2], own.pitch[0], own.pitch[1],
                                      kDstW, kDstH);
        double t4 = NowMs();
        screen.Offscreen()->Unlock(bits);
        double t5 = NowMs();
        screen.Blit(dst, src, DDBLT_ASYNC);
        double t6 = NowMs();
        sample.Release();
        picture->Release();
        tTransform.ms.push_back(t1 - t0);
        tScale.ms.push_back(t2 - t1);
        tConvert.ms.push_back(t4 - t3);
        tScaleConvert.ms.push_back((t2 - t1) + (t4 - t3));
        tLock.ms.push_back((t3 - t2) + (t5 - t4));
        tOwn.ms.push_back(t5 - t1); // the transform is a companion's work
        tBlit.ms.push_back(t6 - t5);
        if (i % 32 == 0)
            Pump();
    }
    std::printf("== YUV view phases, 1920x1080 into 1280x720 (offscreen surface in %s memory)\n", inVideo ? "video" : "system");
    for (Timings* t : {&tTransform, &tScale, &tConvert, &tScaleConvert, &tLock, &tOwn, &tBlit})
        t->Report();
    screen.Release();

    // The view itself, as the playback thread drives it: prepare, then
    // present at the due time.
    Factory<CVideoTransform> transforms;
    Factory<CVideoFormat> formats;
    DWORD c1 = 0, c2 = 0;
    CoRegisterClassObject(CLSID_VideoTransform, &transforms, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c1);
    CoRegisterClassObject(CLSID_VideoFormat, &formats, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c2);
    auto* view = new CDDVideo;
    view->SetWindowHandle(hWnd);
    view->SetVideoFormat(format);
    if (!view->Open()) {
        std::printf("the view could not open\n");
        return 1;
    }
    TimeView(view, frame);
    view->Release();

    // The RGB view on a bottom-up RGB32 picture of the same size.
    IUnknown* rgbFrame = MakeFrame(static_cast<int>(0x8000001Cu));
    info.pixelFormat = static_cast<int>(0x8000001Cu);
    zav::CComPtr<IUnknown> rgbFormat;
    CVideoFormat::Create(info, &rgbFormat);
    transform->SendCommand(16, rgbFormat, nullptr);
    TimeRgbPhases(hWnd, rgbFrame, transform);
    auto* rgbView = new CGDIVideo;
    rgbView->SetWindowHandle(hWnd);
    rgbView->SetVideoFormat(rgbFormat);
    if (rgbView->Open())
        TimeView(rgbView, rgbFrame);
    else
        std::printf("the RGB view could not open\n");
    rgbView->Release();
    rgbFrame->Release();
    rgbFormat.Release();
    CoRevokeClassObject(c1);
    CoRevokeClassObject(c2);
    frame->Release();
    transform.Release();
    format.Release();
    DestroyWindow(hWnd);
    CoUninitialize();
    return 0;
}
