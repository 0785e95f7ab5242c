#pragma once

#include <windows.h>

#include "com/ComPtr.h"
#include "com/Lock.h"
#include "com/RefCounted.h"
#include "views/SolidBrush.h"
#include "zavtarvex5.h"

// The abstract renderer: presents frames in the host's window. The control
// holds one at a time; the playback thread holds a counted reference to the
// view it presents through, so a view replaced by the host lives until the
// pass has let go of it (the last Release deletes it, with no thread inside).
//
// Threads: the host's threads call every operation: with the control's
// main lock held, except StopPlay's SendData(null) and the four window
// notifications, which the window's thread makes under the control's view
// set-up lock alone (it orders them with the changes of window, format and
// view); the playback thread calls SendData and RedrawData with no control
// lock. Every operation but the destructor runs under the view's own
// recursive lock, which comes after the control's locks; a view never calls
// back into the control.
// The window's own thread may be waiting for the pass meanwhile, without
// taking messages: from any other thread a view sends the window nothing
// that waits for that thread (HostWindow.h).
//
// The host's window procedure: the window notifications never run it. The
// control validates the window before it calls one that paints, with no
// lock held, and the view paints through GetDC. It runs only inside the
// view's own calls that show or update the window, when made on the
// window's thread (from another thread they send nothing that waits):
// ShowWindow in Open, with UpdateWindow and SetForegroundWindow in the
// DirectShow view's graph build, and the RGB view's re-open at a new frame
// size inside SendData. The view's lock and the control's main lock are
// held then; through put_WindowHandle, put_videoFormat or a fresh start
// also m_csViewSetup, through a frame step or a paused Seek m_csPicture.
//
// Samples: SendData borrows the frame it is given (the caller keeps its
// reference); the view keeps what its transform made of it as the current
// sample, until the next SendData or a Close that does not keep it.
class CVideoView : public zav::CRefCounted
{
public:
    // TRUE while the host window is a live window (and, for a graph-based
    // view, its source filter exists).
    virtual BOOL IsValid() = 0;
    virtual HWND GetWindowHandle();
    // Stores the window; it takes effect at the next Open.
    virtual void SetWindowHandle(HWND hWnd);
    // The input format (IUnknown), or null.
    virtual zav::CComPtr<IUnknown> GetVideoFormat();
    // Replaces the input format when the object answers IVideoFormat.
    virtual void SetVideoFormat(IUnknown* pFormat);
    // Builds or rebuilds the output path for the window and input format.
    virtual BOOL Open() = 0;
    // Transforms the frame into the current sample and prepares it; shows it
    // at once when present is true. FALSE, changing nothing, when not open.
    virtual BOOL SendData(IUnknown* pSample, bool present) = 0;
    // Null, then a new reference to the current sample; always 1.
    virtual BOOL ReceiveData(IUnknown** ppSample);
    // prepared: show what SendData(present false) prepared; else redraw the
    // current picture completely.
    virtual BOOL RedrawData(bool prepared) = 0;
    // Releases the output path; keeps the current sample when asked. TRUE.
    virtual BOOL Close(BOOL keepSample) = 0;
    // Paints the bars and the picture; the caller has validated the window.
    virtual void OnPaint() = 0;
    virtual void OnSize() = 0;
    virtual void OnMove() = 0;
    virtual void OnDisplayChange() = 0;
    // Whether OnSize, OnMove and OnDisplayChange paint the window as OnPaint
    // does, so the caller validates it before them too.
    virtual bool PaintsOnWindowChange() const { return false; }
    // Keeps the colour and its brush, which fill the window where no
    // picture is.
    virtual void SetBackgroundColor(COLORREF colour);

    // The view's own transform (the control's videoTransform property), or
    // null.
    zav::CComPtr<IUnknown> GetTransform();

protected:
    // Creates the view's transform and empty input format; failures leave
    // the member null. Throws zav::CHResultError when the lock cannot be made.
    CVideoView();
    ~CVideoView() override = default;

    zav::CCriticalSection m_cs; // the view lock (recursive)

    HWND m_hWnd = nullptr; // the host's window
    zav::CComPtr<IVideoTransform> m_spTransform;
    zav::CComPtr<IVideoFormat> m_spInputFormat;
    zav::CComPtr<IVideoFormat> m_spOutputFormat;
    zav::CComPtr<IUnknown> m_spCurrentSample;
    COLORREF m_clrBackground = 0;
    CSolidBrush m_brush{m_clrBackground};
    BYTE m_bPreferVideoMemory = 1;
};
