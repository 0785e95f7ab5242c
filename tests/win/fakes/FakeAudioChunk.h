#pragma once

#include "tests/win/fakes/FakeUnknown.h"

// An audio chunk as the source hands it out: a plain object with an index.
// Also serves as a "video" object that refuses IVideoSample.
class FakeAudioChunk : public FakeUnknown<IUnknown>
{
public:
    static FakeAudioChunk* Create(int nIndex, std::shared_ptr<FakeLiveCount> live = nullptr);
    // The chunk behind an IUnknown that came from this fake family, or null.
    static FakeAudioChunk* From(IUnknown* p);

    int Index() const { return m_nIndex; }

private:
    FakeAudioChunk(int nIndex, std::shared_ptr<FakeLiveCount> live);

    const int m_nIndex;
};
