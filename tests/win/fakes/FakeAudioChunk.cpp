/*
 * Builds the indexed chunk fake; From recognises one behind an IUnknown by dynamic_cast, returning
 * null for other objects.
 */
#include "tests/win/fakes/FakeAudioChunk.h"

FakeAudioChunk* FakeAudioChunk::Create(int nIndex, std::shared_ptr<FakeLiveCount> live)
{
    return new FakeAudioChunk(nIndex, std::move(live));
}

FakeAudioChunk* FakeAudioChunk::From(IUnknown* p) { return dynamic_cast<FakeAudioChunk*>(p); }

FakeAudioChunk::FakeAudioChunk(int nIndex, std::shared_ptr<FakeLiveCount> live)
    : FakeUnknown(IID_IUnknown, std::move(live)), m_nIndex(nIndex)
{
}
