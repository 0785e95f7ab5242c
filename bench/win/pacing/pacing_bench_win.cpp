// The control's pacing under Wine: the registered control plays the
// companion source's generated clip through the YUV view in a window, once
// on the steady clock (no sound) and once on the audio player's clock (a
// tone, played through wave-out); each presentation is compared with its
// due time on that clock. Also timed: create + release of the control, and
// StopPlay while playing.
//
// pacing_bench_win [--seconds N] [--fps F] [--size WxH]
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/win/pacing/PacingFigures.h"
#include "bench/win/pacing/PlaybackThreadWatch.h"
#include "tools/zavplay/BlitWatch.h"
#include "tools/zavplay/EventLog.h"
#include "tools/zavplay/HostWindow.h"
#include "tools/zavplay/MeasuringSource.h"
#include "tools/zavplay/Presentations.h"
#include "tools/zavplay/Quantile.h"
#include "zavtarvex5.h"

namespace {

constexpr int kTimings = 5; // creations and stops timed
constexpr double kCreateReleaseMs = 50.0;
constexpr double kStopPlayMs = 60.0;
constexpr double kEndSlackMs = 20000.0; // past the clip's length: something is stuck

struct Options
{
    double seconds = 30.0;
    double fps = 60.0;
    int width = 640; // the generator's frames are made while playing: keep them light
    int height = 360;
};

bool ParseOptions(Options& options)
{
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    bool ok = argv != nullptr;
    for (int i = 1; ok && i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--seconds" && i + 1 < argc)
            ok = (options.seconds = _wtof(argv[++i])) >= 1.0;
        else if (arg == L"--fps" && i + 1 < argc)
            ok = (options.fps = _wtof(argv[++i])) > 0.0;
        else if (arg == L"--size" && i + 1 < argc)
            ok = swscanf(argv[++i], L"%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
                 options.height > 0;
        else
            ok = false;
    }
    if (argv)
        ::LocalFree(argv);
    return ok;
}

double NowMs() { return CPlaybackThreadWatch::NowMs(); }

// The host thread's view of the control; the window procedure's.
struct Host
{
    ITarvex5* control = nullptr;
    bool ended = false;
};
Host g_host;

LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        if (g_host.control)
            g_host.control->OnPaint();
        ::ValidateRect(hWnd, nullptr);
        return 0;
    case WM_ERASEBKGND: return 1;
    case CEventLog::kEventMessage:
        if (wParam == 3)
            g_host.ended = true;
        return 0;
    default: return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

ITarvex5* CreateControl()
{
    ITarvex5* control = nullptr;
    ::CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5, reinterpret_cast<void**>(&control));
    return control;
}

void PrintTimings(const char* what, std::vector<double> ms, double targetMs, bool& met)
{
    if (ms.empty()) {
        std::printf("%s: not timed (never playing)\n", what);
        met = false;
        return;
    }
    std::sort(ms.begin(), ms.end());
    const bool ok = ms.back() <= targetMs;
    met = met && ok;
    std::printf("%s: median %.1f ms, max %.1f ms over %zu (target <= %.0f ms): %s\n", what, Quantile(ms, 0.5),
                ms.back(), ms.size(), targetMs, ok ? "met" : "NOT met");
}

// Create + release of a control with nothing given to it. The first one
// loads the DLLs and is reported apart.
bool TimeCreateRelease()
{
    std::vector<double> ms, created, released;
    double firstMs = 0.0;
    for (int i = 0; i <= kTimings; ++i) {
        const double start = NowMs();
        ITarvex5* control = CreateControl();
        if (!control) {
            std::printf("creating the control failed\n");
            return false;
        }
        const double middle = NowMs();
        control->Release();
        const double end = NowMs();
        if (i == 0) {
            firstMs = end - start;
            continue;
        }
        ms.push_back(end - start);
        created.push_back(middle - start);
        released.push_back(end - middle);
    }
    std::printf("create + release, the first (loads the DLLs): %.1f ms\n", firstMs);
    bool met = true;
    PrintTimings("create + release", ms, kCreateReleaseMs, met);
    std::sort(created.begin(), created.end());
    std::sort(released.begin(), released.end());
    std::printf("  of which create: median %.1f ms; release: median %.1f ms\n", Quantile(created, 0.5),
                Quantile(released, 0.5));
    return met;
}

ISampleSource* GeneratedClip(const Options& options, bool withAudio)
{
    ISampleSource* source = nullptr;
    ::CoCreateInstance(CLSID_SampleSource, nullptr, CLSCTX_INPROC_SERVER, IID_ISampleSource,
                       reinterpret_cast<void**>(&source));
    ISampleSourceSetup* setup = Query<ISampleSourceSetup>(source, IID_ISampleSourceSetup);
    const HRESULT hr = setup ? setup->UseGenerator(options.width, options.height, options.fps, options.seconds * 1000.0,
                                                   withAudio ? 1 : 0)
                             : E_NOINTERFACE;
    if (setup)
        setup->Release();
    if (FAILED(hr) && source) {
        source->Release();
        source = nullptr;
    }
    return source;
}

// How late this machine's waitable timer wakes a thread after a relative
// wait of 5 ms, the fine step of the control's wait: the floor under the
// pacing figures.
void PrintTimerLateness()
{
    const HANDLE timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (!timer)
        return;
    std::vector<double> late;
    for (int i = 0; i < 200; ++i) {
        LARGE_INTEGER due;
        due.QuadPart = -50000; // 5 ms in 100 ns units, relative
        const double start = NowMs();
        if (!::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) ||
            ::WaitForSingleObject(timer, INFINITE) != WAIT_OBJECT_0)
            break;
        late.push_back(NowMs() - start - 5.0);
    }
    ::CloseHandle(timer);
    if (late.empty())
        return;
    std::sort(late.begin(), late.end());
    std::printf("waitable timer, 5 ms waits: late by median %.2f  p99 %.2f  max %.2f ms\n", Quantile(late, 0.5),
                Quantile(late, 0.99), late.back());
}

// StopPlay from playing, at a few points of the clip's first second.
std::vector<double> TimeStops(ITarvex5* control)
{
    std::vector<double> ms;
    for (int i = 0; i < kTimings; ++i) {
        control->StartPlay(VARIANT_FALSE);
        PumpMessages(300.0 + 97.0 * i, 1, [] { return false; });
        long state = -1;
        control->get_State(&state);
        const double start = NowMs();
        control->StopPlay();
        const double took = NowMs() - start;
        if (state == 1)
            ms.push_back(took);
    }
    return ms;
}

// One clip on one clock; the control is made and released here.
bool PlayOnClock(HWND hWnd, const Options& options, bool withAudio, bool& stopMet)
{
    ISampleSource* source = GeneratedClip(options, withAudio);
    ITarvex5* control = source ? CreateControl() : nullptr;
    if (!control) {
        std::printf("making the clip or the control failed\n");
        if (source)
            source->Release();
        return false;
    }
    g_host.control = control;
    g_host.ended = false;
    CEventLog log(hWnd);
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    ConnectEvents(control, &log, point, cookie);
    control->SetViewMode(0);
    control->put_WindowHandle(reinterpret_cast<ULONGLONG>(hWnd));

    CPresentations presentations;
    IUnknown* playerObject = nullptr;
    control->get_AudioPlayer(&playerObject);
    IQuenda5* player = Query<IQuenda5>(playerObject, IID_IQuenda5);
    if (playerObject)
        playerObject->Release();
    if (withAudio)
        presentations.UseAudioClock(player);
    bool met = true;
    {
        CPlaybackThreadWatch watch(presentations);
        auto* measured = new CMeasuringSource(source, presentations);
        control->put_mediaSrc(measured);
        measured->Release();

        PacingFigures figures;
        figures.clock = withAudio ? "audio player's" : "steady";
        figures.frameMs = 1000.0 / options.fps;
        // On the steady clock the position is the time since the pass's
        // start: read right after the pass wrote it, it tells when the pass
        // began. Each reading gives a bound no earlier than that start.
        double passStartMs = 1e300;
        control->StartPlay(VARIANT_FALSE);
        PumpMessages(options.seconds * 1000.0 + kEndSlackMs, 1, [&] {
            double positionMs = 0.0;
            if (!withAudio && SUCCEEDED(control->get_CurrentTime(&positionMs)) && positionMs > 0.0)
                passStartMs = std::min(passStartMs, NowMs() - positionMs);
            return g_host.ended;
        });
        if (!withAudio && watch.FirstPictureMs() > 0.0 && passStartMs < 1e300)
            figures.clockStartMs = std::max(0.0, passStartMs - watch.FirstPictureMs());
        figures.ended = g_host.ended;
        if (!watch.CpuSinceFirstPicture(figures.cpuMs, figures.wallMs))
            figures.cpuMs = -1.0;
        figures.viewMs = watch.ViewMs();
        figures.viewCpuMs = watch.ViewCpuMs();
        figures.blitsMs = watch.BlitsMs();
        figures.foreignBlits = watch.ForeignBlits();
        figures.presentations = presentations.Summarise();
        met = PrintPacing(figures) && figures.ended;

        PrintTimings("  StopPlay from playing", TimeStops(control), kStopPlayMs, stopMet);
        control->put_mediaSrc(nullptr);
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        presentations.UseAudioClock(nullptr);
        if (player)
            player->Release();
        g_host.control = nullptr;
        const ULONG left = control->Release();
        if (left != 0)
            std::printf("  the control kept %lu references\n", left);
    }
    source->Release();
    std::fflush(stdout);
    return met;
}

} // namespace

int main()
{
    Options options;
    if (!ParseOptions(options)) {
        std::puts("usage: pacing_bench_win [--seconds N] [--fps F] [--size WxH]");
        return 2;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND hWnd = MakeHostWindow(L"ZavPacingBench", WindowProc, options.width, options.height);
    PumpMessages(300, 1, [] { return false; });
    bool met = hWnd && WatchSurfaceCalls(hWnd, CPlaybackThreadWatch::Calls());
    if (!met)
        std::printf("no window or no DirectDraw to watch\n");
    std::printf("generated clip %dx%d at %.3g fps, %.0f s per clock; %u wave-out devices\n", options.width,
                options.height, options.fps, options.seconds, ::waveOutGetNumDevs());
    const double cpuStart = NowMs();
    for (int i = 0; i < 1000; ++i)
        CPlaybackThreadWatch::CpuMs(::GetCurrentThread());
    std::printf("one reading of a thread's CPU time costs %.1f us\n", NowMs() - cpuStart);
    PrintTimerLateness();
    met = met && TimeCreateRelease();
    bool stopMet = true;
    met = PlayOnClock(hWnd, options, false, stopMet) && met;
    if (::waveOutGetNumDevs() == 0)
        std::printf("audio player's clock: no wave-out device, not run\n");
    met = PlayOnClock(hWnd, options, true, stopMet) && met && ::waveOutGetNumDevs() > 0;
    if (hWnd)
        ::DestroyWindow(hWnd);
    ::CoUninitialize();
    std::printf("all targets: %s\n", met && stopMet ? "met" : "NOT met");
    return met && stopMet ? 0 : 1;
}
