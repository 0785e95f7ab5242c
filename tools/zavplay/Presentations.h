#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "zavtarvex5.h"

// What the host sees of the picture path: the frames read from the source,
// the moment each was prepared for display, and the moment it first reached
// the screen with the clock at that moment. The clock is the audio player's
// position when the clip has sound (the control paces against it), else
// the steady clock from the first picture on. Any thread.
class CPresentations
{
public:
    struct Summary
    {
        int read = 0;
        int presented = 0;
        int skipped = 0;              // read, between the first and last shown, never shown
        // Presentation minus due time, per frame shown; NaN for a frame shown
        // while the audio player was not playing (no clock to be due on).
        std::vector<double> offsetsMs;
        std::vector<double> startsMs; // the start time of each, in the same order
        bool audioClock = false;
    };

    CPresentations();
    ~CPresentations();
    CPresentations(const CPresentations&) = delete;
    CPresentations& operator=(const CPresentations&) = delete;

    // The player whose position is the clock, or null; before playback.
    void UseAudioClock(IQuenda5* player);
    // Called on the preparing thread as each frame's preparation begins;
    // before playback.
    void OnPrepare(void (*callback)(void* context), void* context);

    void FrameRead(double startMs);
    void FramePrepared(double startMs);
    // A picture reached the primary surface: the frame prepared last, if not
    // shown yet, is shown now.
    void PictureShown();

    Summary Summarise();

private:
    struct Frame
    {
        double startMs = 0.0;
        bool shown = false;
        double offsetMs = 0.0;
    };

    static long long Key(double startMs) { return static_cast<long long>(startMs * 1000.0 + 0.5); }
    double NowMs() const;

    void (*m_onPrepare)(void*) = nullptr; // set before playback, then read-only
    void* m_onPrepareContext = nullptr;
    CRITICAL_SECTION m_cs;
    IQuenda5* m_pPlayer = nullptr; // one reference
    LARGE_INTEGER m_frequency;
    std::map<long long, Frame> m_frames; // by start time in microseconds
    long long m_prepared = -1;           // key of the frame prepared last, -1 none
    bool m_haveFirst = false;            // steady clock: the first picture's time and start
    double m_firstWallMs = 0.0;
    double m_firstStartMs = 0.0;
};
