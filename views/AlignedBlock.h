#pragma once

#include <malloc.h>

#include <cstddef>
#include <utility>

// Owns one block of _aligned_malloc memory.
class CAlignedBlock
{
public:
    CAlignedBlock() = default;
    ~CAlignedBlock() { Free(); }
    CAlignedBlock(const CAlignedBlock&) = delete;
    CAlignedBlock& operator=(const CAlignedBlock&) = delete;

    // Frees the block held, then takes a new one; false, holding nothing,
    // when memory is short.
    bool Allocate(size_t bytes, size_t alignment)
    {
        Free();
        m_p = _aligned_malloc(bytes, alignment);
        return m_p != nullptr;
    }
    void Free()
    {
        if (void* p = std::exchange(m_p, nullptr))
            _aligned_free(p);
    }
    void* Get() const { return m_p; }

private:
    void* m_p = nullptr;
};
