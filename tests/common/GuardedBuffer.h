#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

// Bytes flush against memory that must not be touched, so a stray read or
// write one byte out faults: reserved, never committed address space under
// Windows, where no sanitizer runs, and the edge of an exactly sized heap
// block natively, where AddressSanitizer watches it. The guard sits after
// the last byte, or before the first when asked.
class GuardedBuffer
{
public:
    enum class Guard { After, Before };

    // How far the guard reaches under Windows: a picture read at a wrong
    // size strides whole rows past a single guard page; this holds 16384
    // rows of 4096 bytes.
    static constexpr size_t kGuardReach = size_t{64} << 20;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0, Guard guard = Guard::After) : m_size(size)
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        const size_t span = (size + page - 1) / page * page;
        const bool after = guard == Guard::After;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + kGuardReach, MEM_RESERVE, PAGE_NOACCESS));
        uint8_t* bytes = after ? m_base : m_base + kGuardReach;
        if (m_base && (span == 0 || VirtualAlloc(bytes, span, MEM_COMMIT, PAGE_READWRITE)))
            m_data = after ? bytes + span - size : bytes;
#else
        (void)guard;
        // Aligned like a real picture buffer, so the streaming paths run too.
        m_data = static_cast<uint8_t*>(::operator new[](size ? size : 1, std::align_val_t{64}));
#endif
        if (m_data)
            std::fill(m_data, m_data + size, fill);
    }
    ~GuardedBuffer()
    {
#ifdef _WIN32
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
#else
        ::operator delete[](m_data, std::align_val_t{64});
#endif
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    uint8_t& operator[](size_t i) { return m_data[i]; }
    const uint8_t& operator[](size_t i) const { return m_data[i]; }

private:
    const size_t m_size;
    uint8_t* m_data = nullptr;
#ifdef _WIN32
    uint8_t* m_base = nullptr;
#endif
};
