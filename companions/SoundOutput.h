#pragma once

#include <windows.h>

#include <vector>

// Chunks taken out under the player's lock and released after it, since a
// chunk's last Release may run anybody's code. Ownership moves in without a
// step that can fail: room is made first, before any chunk leaves its
// container, so running out of memory leaves every chunk where it was.
class CChunkReleaseList
{
public:
    CChunkReleaseList() = default;
    CChunkReleaseList(const CChunkReleaseList&) = delete;
    CChunkReleaseList& operator=(const CChunkReleaseList&) = delete;
    ~CChunkReleaseList()
    {
        for (IUnknown* p : m_items)
            p->Release();
    }

    // Room for n more chunks; throws std::bad_alloc, having taken nothing.
    void Reserve(size_t n) { m_items.reserve(m_items.size() + n); }
    // Takes over one reference; within the room reserved it cannot fail.
    void Add(IUnknown* chunk) noexcept { m_items.push_back(chunk); }

private:
    std::vector<IUnknown*> m_items;
};

// Where the player's chunks go: the steady clock or a wave-out device. The
// player calls every operation under its own lock. Positions are ms since
// the last Start; a chunk is played once the position has passed its end.
class CSoundOutput
{
public:
    virtual ~CSoundOutput() = default;

    virtual void Start() = 0;
    // Ends playback, drops every chunk (into `dropped`) and freezes the
    // position. Out of memory, it throws std::bad_alloc having changed
    // nothing; so does Collect.
    virtual void Stop(CChunkReleaseList& dropped) = 0;
    // Takes over one reference on `chunk`; false when it cannot take it.
    // Out of memory, it throws std::bad_alloc having taken nothing.
    virtual bool Add(IUnknown* chunk, double durationMs, const BYTE* data, int bytes) = 0;
    // Moves the chunks played by now into `played`; returns how many.
    virtual size_t Collect(CChunkReleaseList& played) = 0;
    virtual bool IsEmpty() const = 0;
    virtual double Position() const = 0;
    // ms handed over and not yet played.
    virtual double Queued() const = 0;
    // How long the player's thread may sleep before Collect has news when
    // nothing wakes it.
    virtual DWORD WaitHint() const = 0;
};
