#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "com/RefCounted.h"
#include "tests/win/fakes/FakeLock.h"
#include "tests/win/fakes/FakeUnknown.h"
#include "views/VideoView.h"

// A view that draws nothing. It records every call with its frame, thread
// and time; keeps the frame it was given as its current sample (one
// reference), as a real view keeps what its transform made of it; can be
// made invalid, fail Open, or block inside one operation until released.
// Each operation runs under the view lock, as in a real view.
class FakeVideoView : public CVideoView
{
public:
    struct Call
    {
        // "IsValid", "SetWindowHandle", "SetBackgroundColor", "SetVideoFormat",
        // "Open", "SendData", "RedrawData", "Close", "OnPaint", "OnSize",
        // "OnMove", "OnDisplayChange"
        std::string op;
        int index;          // FakeVideoSample index of the frame; -1 for none or a foreign one
        double startMs;     // the frame's start time as the view saw it
        bool flag;          // SendData: present; RedrawData: prepared; Close: keepSample;
                            // SetWindowHandle: a window given
        DWORD thread;
        long long qpc;      // QueryPerformanceCounter at the call
    };

    // live counts the views alive, so a test sees the last Release, and the
    // views deleted while a thread was inside one of their operations.
    static zav::CRefPtr<FakeVideoView> Create(std::shared_ptr<FakeLiveCount> live = nullptr);

    void SetValid(bool valid);
    void SetOpenResult(bool ok);
    // The next call of op (and each one after it) waits until Unblock: under
    // the view lock, but SetBackgroundColor before it, so that a caller can
    // be held between two operations.
    void BlockIn(const std::string& op);
    bool WaitBlocked(DWORD timeoutMs);
    void Unblock();

    std::vector<Call> Calls() const;
    int Count(const std::string& op) const;
    // The frames put on screen, in order: SendData with present, and
    // RedrawData(prepared) of what the last SendData prepared.
    std::vector<int> Shown() const;
    // The index of the current sample, -1 when there is none.
    int CurrentIndex() const;
    // The format last given with SetVideoFormat, or null (no reference).
    IUnknown* LastFormat() const;
    // The colour last given with SetBackgroundColor.
    COLORREF Background() const;
    // The view's own transform (the one the control hands out), no reference.
    IUnknown* Transform() const { return m_spTransform.Get(); }

    BOOL IsValid() override;
    HWND GetWindowHandle() override;
    void SetWindowHandle(HWND hWnd) override;
    void SetVideoFormat(IUnknown* pFormat) override;
    BOOL Open() override;
    BOOL SendData(IUnknown* pSample, bool present) override;
    BOOL RedrawData(bool prepared) override;
    BOOL Close(BOOL keepSample) override;
    void OnPaint() override;
    void OnSize() override;
    void OnMove() override;
    void OnDisplayChange() override;
    void SetBackgroundColor(COLORREF colour) override;

private:
    explicit FakeVideoView(std::shared_ptr<FakeLiveCount> live);
    ~FakeVideoView() override;

    void Record(const char* op, IUnknown* pSample, bool flag);
    void MaybeBlock(const char* op);
    void Notify(const char* op);

    // Counts the threads inside an operation, for the destructor's check.
    class InCall
    {
    public:
        explicit InCall(FakeVideoView& view) : m_view(view) { ++m_view.m_nInCall; }
        ~InCall() { --m_view.m_nInCall; }

    private:
        FakeVideoView& m_view;
    };
    std::atomic<int> m_nInCall{0};

    const std::shared_ptr<FakeLiveCount> m_live;
    mutable FakeLock m_lock; // the record below; never held while blocked
    std::vector<Call> m_calls;
    std::vector<int> m_shown;
    std::string m_blockOp;
    bool m_valid = true;
    bool m_openResult = true;
    bool m_open = false;
    bool m_prepared = false;
    IUnknown* m_pLastFormat = nullptr;
    HANDLE m_hBlocked; // manual-reset: a call is waiting
    HANDLE m_hRelease; // manual-reset: blocked calls may go on
};
