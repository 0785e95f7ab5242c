// A host of the control, as an application uses it: a borderless window
// sized to the clip, the control created through COM from the registered
// DLL, its events sink, the window, source and view mode given, playback
// started, messages pumped with paint, size and move forwarded. At the end
// it prints what happened.
//
// zavplay [clip.y4m [sound.wav]] [--view yuv|rgb|dshow] [--seconds N]
//         [--size WxH] [--fps F]
// Without a clip it plays the companion source's generated pattern and tone
// for N seconds (4 by default), W x H pixels at F frames per second (640 x
// 360 at 25 by default); with one, the whole clip, or N seconds of it.

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zavplay/BlitWatch.h"
#include "tools/zavplay/ClipLength.h"
#include "tools/zavplay/EventLog.h"
#include "tools/zavplay/HostWindow.h"
#include "tools/zavplay/MeasuringSource.h"
#include "tools/zavplay/Presentations.h"
#include "tools/zavplay/Report.h"
#include "zavtarvex5.h"

namespace {

// Stream index passed to GetVideoStreamFormat in PictureSize.
constexpr int kDefaultStream = -1;
// Timer id checked in WindowProc so that only this timer runs OnPoll; Play sets it to fire every
// 100 ms.
constexpr UINT_PTR kPollTimer = 1;
// Added to the clip length to form the pump's time limit, so a run that never gets OnEndPlay still
// stops.
constexpr double kEndSlackMs = 20000.0; // past the clip's length: something is stuck

// Filled by ParseOptions; the defaults hold for whatever the command line leaves out.
struct Options
{
    std::wstring y4m;
    std::wstring wav;
    std::string viewName = "yuv";
    // The value handed to SetViewMode: yuv gives 0, rgb 10 and dshow 1, and mode 1 is reported as
    // not watched for presentations.
    long viewMode = 0;
    double seconds = 4.0;
    // Set only by --seconds. It decides whether a file clip is cut short and whether a run may
    // succeed without OnEndPlay.
    bool secondsGiven = false;
    // The generated clip's.
    int width = 640;
    int height = 360;
    double fps = 25.0;
};

// Returns false for an unknown option, a bad value, a third file, or a command line that cannot be
// split. An option whose value is missing also fails, because it falls through to the check for
// "--".
bool ParseOptions(Options& options)
{
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    bool ok = argv != nullptr;
    std::vector<std::wstring> files;
    for (int i = 1; ok && i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--view" && i + 1 < argc) {
            const std::wstring view = argv[++i];
            if (view == L"yuv")
                options.viewMode = 0;
            else if (view == L"rgb")
                options.viewMode = 10;
            else if (view == L"dshow")
                options.viewMode = 1;
            else
                ok = false;
            // The view name is narrowed character by character for printing; an unknown name has
            // already set ok to false.
            options.viewName.assign(view.begin(), view.end());
        } else if (arg == L"--seconds" && i + 1 < argc) {
            options.seconds = _wtof(argv[++i]);
            options.secondsGiven = true;
            // Non-numeric text parses as 0 and is rejected, as are negative values.
            ok = options.seconds > 0.0;
        } else if (arg == L"--size" && i + 1 < argc) {
            // For example, "1280x720" sets width 1280 and height 720; a missing or non-positive
            // part fails.
            ok = swscanf(argv[++i], L"%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
                 options.height > 0;
        } else if (arg == L"--fps" && i + 1 < argc) {
            ok = (options.fps = _wtof(argv[++i])) > 0.0;
        } else if (arg.rfind(L"--", 0) == 0 || files.size() == 2) {
            ok = false;
        } else {
            files.push_back(arg);
        }
    }
    // The first bare argument is the video file and the second the sound file.
    if (files.size() > 0)
        options.y4m = files[0];
    if (files.size() > 1)
        options.wav = files[1];
    if (argv)
        ::LocalFree(argv);
    return ok;
}

// What the window procedure works with; the host's thread only.
struct Host
{
    // Null outside the span in which Play owns the control, so WindowProc ignores late messages.
    ITarvex5* control = nullptr;
    std::vector<std::string> events;
    bool ended = false;
    double lengthMs = 0.0;
    // Set once the middle line is printed, so it is printed only once.
    bool middleSaid = false;
    double lastPlayingMs = -1.0; // CurrentTime last seen while playing
};
// Global because WindowProc has no other way to reach the host's state.
Host g_host;

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("zavplay: ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout); // the script acts on some lines as they come
    va_end(args);
}

// Runs on the host thread through the posted event message. DISPID 3 is recorded as OnEndPlay, and
// any other DISPID as a state change carrying the state read now, not when the event fired.
void OnEvent(DISPID id)
{
    if (id == 3) {
        g_host.events.push_back("OnEndPlay");
        g_host.ended = true;
        return;
    }
    long state = -1;
    g_host.control->get_State(&state);
    g_host.events.push_back("OnChangeState(" + std::to_string(state) + ")");
}

void OnPoll()
{
    long state = 0;
    double nowMs = 0.0;
    g_host.control->get_State(&state);
    g_host.control->get_CurrentTime(&nowMs);
    // Only state 1 counts as playing; in any other state, lastPlayingMs is left alone.
    if (state != 1)
        return;
    g_host.lastPlayingMs = nowMs;
    // For example, with a 10000 ms clip, the middle line is printed at the first poll that reads
    // at least 5000 ms.
    if (!g_host.middleSaid && nowMs >= g_host.lengthMs / 2) {
        g_host.middleSaid = true;
        Say("middle of the clip: CurrentTime %.1f ms", nowMs);
    }
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ITarvex5* control = g_host.control;
    switch (message) {
    // Paint, size, move and display changes are forwarded so the control's view can follow the
    // window.
    case WM_PAINT:
        if (control)
            control->OnPaint();
        ::ValidateRect(hWnd, nullptr); // also when no view painted
        return 0;
    case WM_ERASEBKGND:
        return 1; // the view paints the background
    case WM_SIZE:
        if (control)
            control->OnSize();
        return 0;
    case WM_MOVE:
        if (control)
            control->OnMove();
        return 0;
    case WM_DISPLAYCHANGE:
        if (control)
            control->OnDisplayChange();
        return 0;
    case WM_TIMER:
        if (control && wParam == kPollTimer)
            OnPoll();
        return 0;
    // Events posted by CEventLog arrive here in order; with no control they are dropped.
    case CEventLog::kEventMessage:
        if (control)
            OnEvent(static_cast<DISPID>(wParam));
        return 0;
    default:
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

// Prints the window's actual rectangle, which MakeHostWindow may have clamped to the screen.
HWND MakeWindow(int width, int height)
{
    HWND hWnd = MakeHostWindow(L"zavplay", WindowProc, width, height);
    RECT rc = {};
    if (hWnd && ::GetWindowRect(hWnd, &rc))
        Say("window %ldx%ld at (%ld,%ld)", rc.right - rc.left, rc.bottom - rc.top, rc.left, rc.top);
    return hWnd;
}

// Always returns 1, so callers can return its result as the exit status.
int Fail(const char* what, HRESULT hr)
{
    Say("%s failed: 0x%08lX", what, static_cast<unsigned long>(hr));
    return 1;
}

// The companion source for the clip, or for the generated pattern and tone.
ISampleSource* OpenSource(const Options& options)
{
    ISampleSource* source = nullptr;
    // Any failure to create the in-process source gives null, and Play then exits with 1.
    if (FAILED(::CoCreateInstance(CLSID_SampleSource, nullptr, CLSCTX_INPROC_SERVER, IID_ISampleSource,
                                  reinterpret_cast<void**>(&source))) ||
        !source)
        return nullptr;
    ISampleSourceSetup* setup = Query<ISampleSourceSetup>(source, IID_ISampleSourceSetup);
    HRESULT hr = E_NOINTERFACE;
    // Without a video file, the source generates width x height frames at fps for the given
    // seconds; with one, the files are opened and the size and fps options are ignored.
    if (setup && options.y4m.empty()) {
        hr = setup->UseGenerator(options.width, options.height, options.fps, options.seconds * 1000.0, 1);
    } else if (setup) {
        BSTR y4m = ::SysAllocString(options.y4m.c_str());
        // A missing sound file is passed as a null BSTR; SysFreeString accepts null.
        BSTR wav = options.wav.empty() ? nullptr : ::SysAllocString(options.wav.c_str());
        hr = setup->OpenFiles(y4m, wav);
        ::SysFreeString(wav);
        ::SysFreeString(y4m);
    }
    if (setup)
        setup->Release();
    // A missing setup interface leaves hr as E_NOINTERFACE, so it fails the same way as a failed
    // open.
    if (FAILED(hr)) {
        Fail("opening the clip", hr);
        source->Release();
        return nullptr;
    }
    return source;
}

// Leaves width, height and fps untouched when no video format is available, so callers must
// initialise them; Play falls back to the option size when they stay 0.
void PictureSize(ISampleSource* source, int& width, int& height, double& fps)
{
    IUnknown* object = nullptr;
    source->GetVideoStreamFormat(kDefaultStream, &object);
    if (IVideoFormat* format = Query<IVideoFormat>(object, IID_IVideoFormat)) {
        format->GetWidth(&width);
        format->GetHeight(&height);
        format->GetFrameRate(&fps);
        format->Release();
    }
    if (object)
        object->Release();
}

// Passes the blit watch's context pointer on to the log; runs on the thread that blitted.
void OnPictureShown(void* context) { static_cast<CPresentations*>(context)->PictureShown(); }

int Play(const Options& options)
{
    ISampleSource* source = OpenSource(options);
    if (!source)
        return 1;
    int width = 0, height = 0;
    double fps = 0.0;
    PictureSize(source, width, height, fps);
    const bool generated = options.y4m.empty();
    // A generated clip lasts exactly the requested seconds; a file clip is measured from its
    // files.
    const double clipMs = generated ? options.seconds * 1000.0 : ClipLengthMs(options.y4m, options.wav);
    // --seconds only shortens a file clip: a 30000 ms clip with --seconds 10 gets 10000 ms, while
    // a 5000 ms clip stays 5000 ms.
    g_host.lengthMs = generated || !options.secondsGiven ? clipMs : std::min(clipMs, options.seconds * 1000.0);
    Say("clip: %s, %dx%d at %.3g fps, %.0f ms%s", generated ? "generated pattern and tone" : "from files", width,
        height, fps, clipMs, generated || !options.wav.empty() ? ", with sound" : "");

    HWND hWnd = MakeWindow(width > 0 ? width : options.width, height > 0 ? height : options.height);
    if (!hWnd) {
        source->Release();
        return Fail("making the window", HRESULT_FROM_WIN32(::GetLastError()));
    }
    // Pumps for 300 ms so the new window's first messages are handled before the watch and the
    // control start.
    PumpMessages(300, 10, [] { return false; });

    CPresentations presentations;
    // The table is patched before the control exists, so its blits later pass through WatchedBlt.
    const bool watched = WatchPrimaryBlits(hWnd, &OnPictureShown, &presentations);

    ITarvex5* control = nullptr;
    HRESULT hr = ::CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5,
                                    reinterpret_cast<void**>(&control));
    if (FAILED(hr)) {
        source->Release();
        ::DestroyWindow(hWnd);
        return Fail("creating the control", hr);
    }
    g_host.control = control;
    // The sink lives on this stack frame and its Release never deletes it, so it must be unadvised
    // before Play returns.
    CEventLog log(hWnd);
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    ConnectEvents(control, &log, point, cookie);

    // The mode is set first, then the window; a failing put_WindowHandle is reported, but playback
    // still goes ahead without video.
    control->SetViewMode(options.viewMode);
    hr = control->put_WindowHandle(reinterpret_cast<ULONGLONG>(hWnd));
    Say("view %s (mode %ld): window given, 0x%08lX", options.viewName.c_str(), options.viewMode,
        static_cast<unsigned long>(hr));
    if (FAILED(hr))
        Say("the view cannot open for this window: the clip plays without video");

    int hasAudio = 0;
    source->HasAudioStream(&hasAudio);
    IUnknown* playerObject = nullptr;
    control->get_AudioPlayer(&playerObject);
    IQuenda5* player = Query<IQuenda5>(playerObject, IID_IQuenda5);
    if (playerObject)
        playerObject->Release();
    // The audio clock is used only when the source has sound; otherwise the steady clock applies
    // even if the control has a player.
    if (hasAudio)
        presentations.UseAudioClock(player);

    // measured starts with one reference. Once the control holds it, the local references to
    // measured and source are dropped, and measured's own reference keeps source alive.
    auto* measured = new CMeasuringSource(source, presentations);
    control->put_mediaSrc(measured);
    measured->Release();
    source->Release();

    ::SetTimer(hWnd, kPollTimer, 100, nullptr);
    hr = control->StartPlay(VARIANT_FALSE);
    Say("StartPlay: 0x%08lX", static_cast<unsigned long>(hr));
    // Stops on OnEndPlay, or for a shortened file clip once a playing CurrentTime reaches the
    // limit; otherwise it stops after the length plus kEndSlackMs.
    PumpMessages(g_host.lengthMs + kEndSlackMs, 10, [&] {
        return g_host.ended || (options.secondsGiven && !generated && g_host.lastPlayingMs >= g_host.lengthMs);
    });
    // Read before StopPlay and the pumping after it, so an OnEndPlay that arrives while stopping
    // does not count as an end.
    const bool ended = g_host.ended;
    double finalMs = 0.0;
    control->get_CurrentTime(&finalMs);
    control->StopPlay();
    // Another 500 ms of pumping handles messages posted while stopping; the poll timer is killed
    // only afterwards.
    PumpMessages(500, 10, [] { return false; });
    ::KillTimer(hWnd, kPollTimer);

    Report report;
    report.events = g_host.events;
    report.timers = log.Timers();
    report.presentations = presentations.Summarise();
    // Mode 1 is reported as unwatched even when the Blt patch succeeded.
    report.presentationsWatched = watched && options.viewMode != 1;
    report.lastPlayingMs = g_host.lastPlayingMs;
    report.finalMs = finalMs;
    report.lengthMs = g_host.lengthMs;
    report.ended = ended;
    PrintReport(report);

    // Teardown disconnects the events, detaches the source and drops the audio clock before
    // releasing the control, since the sink and the log die with this frame.
    if (point) {
        point->Unadvise(cookie);
        point->Release();
    }
    control->put_mediaSrc(nullptr);
    presentations.UseAudioClock(nullptr);
    if (player)
        player->Release();
    g_host.control = nullptr;
    // The count left after the last Release is printed and must be 0 for the run to pass.
    const ULONG left = control->Release();
    ::DestroyWindow(hWnd);
    Say("released the control (%lu references left)", left);
    // The run passes only when the control was fully released and pictures were seen (or, when
    // unwatched, playback ended), and either OnEndPlay came or --seconds allowed stopping early.
    const bool played = report.presentations.presented > 0 || (!report.presentationsWatched && ended);
    return left == 0 && played && (ended || options.secondsGiven) ? 0 : 1;
}

} // namespace

int main()
{
    Options options;
    if (!ParseOptions(options)) {
        std::puts("usage: zavplay [clip.y4m [sound.wav]] [--view yuv|rgb|dshow] [--seconds N] [--size WxH] [--fps F]");
        // Exit status 2 marks bad usage, apart from Play's 1 for a failed run.
        return 2;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = Play(options);
    ::CoUninitialize();
    return status;
}
