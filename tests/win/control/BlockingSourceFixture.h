#pragma once

#include "tests/win/control/PlaybackFixture.h"

// The control over a fake source that blocks: where a row begins, and the
// bounds that keep a row from hanging.

// The readers' stop bound for these tests, and the slack on every bound.
inline constexpr DWORD kStopBoundMs = 2000;
inline constexpr DWORD kSlackMs = 10000;
// The whole row; past it the watchdog lets the source go.
inline constexpr DWORD kRowBoundMs = 60000;

// Where a row begins; from there on the source blocks the call named.
enum class Arrange {
    PausedWithReadBlocked, // a suspended start, then a frame step: its refill read blocks
    ReadBlocked,           // stopped; the first video read will block
    FormatCallBlocked,     // stopped; the video format call will block
    PausedWithSeekBlocked, // a suspended start; the next video seek will block
};

class BlockingSourceTest : public PlaybackTest
{
protected:
    int Reads() { return source->CountCalls("ReadVideo") + source->CountCalls("ReadAudio"); }

    void ArrangeRow(Arrange arrange)
    {
        ControlTestAccess::SetReaderStopBound(*Impl(control), kStopBoundMs);
        Script(100, 0);
        switch (arrange) {
        case Arrange::ReadBlocked: source->BlockReads(FakeSampleSource::Stream::Video); return;
        case Arrange::FormatCallBlocked: source->BlockCalls("GetVideoFormat"); return;
        case Arrange::PausedWithReadBlocked:
        case Arrange::PausedWithSeekBlocked:
            ASSERT_EQ(S_OK, control->StartPlay(VARIANT_TRUE));
            ASSERT_EQ(1u, EventsAfter(1).size());
            if (arrange == Arrange::PausedWithSeekBlocked) {
                source->BlockCalls("SeekVideo");
                return;
            }
            source->BlockReads(FakeSampleSource::Stream::Video);
            ASSERT_EQ(S_OK, control->NextFrame()); // takes the queued frame; the refill blocks
            return;
        }
    }
};

// Lets the source go when it leaves scope, however the row ends; declared
// after a row's threads, so that it runs before they are joined.
struct SourceRelease
{
    FakeSampleSource* source;
    ~SourceRelease() { source->Unblock(); }
};
