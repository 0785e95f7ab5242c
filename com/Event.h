#pragma once

#include <windows.h>

#include <utility>

#include "com/Result.h"

namespace zav {

// One kernel handle, closed when replaced or destroyed. Null when empty.
class CHandle
{
public:
    CHandle() = default;
    explicit CHandle(HANDLE h) : m_h(h) {}
    CHandle(CHandle&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_h, nullptr));
        return *this;
    }
    ~CHandle() { Reset(); }

    HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    // Closes the handle held, if any, and holds h instead.
    void Reset(HANDLE h = nullptr)
    {
        if (HANDLE old = std::exchange(m_h, h))
            ::CloseHandle(old);
    }
    HANDLE Detach() { return std::exchange(m_h, nullptr); }

private:
    HANDLE m_h = nullptr;
};

enum class EventReset { Auto, Manual };
enum class EventInitial { Clear, Set };

// An unnamed event, owned for the object's life. Throws CHResultError when
// it cannot be made.
class CEvent
{
public:
    explicit CEvent(EventReset reset = EventReset::Auto, EventInitial initial = EventInitial::Clear)
        : m_h(::CreateEventW(nullptr, reset == EventReset::Manual, initial == EventInitial::Set, nullptr))
    {
        if (!m_h)
            ThrowLastError();
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    HANDLE Get() const { return m_h.Get(); }
    void Set() { ::SetEvent(m_h.Get()); }
    void Reset() { ::ResetEvent(m_h.Get()); }

private:
    CHandle m_h;
};

} // namespace zav
