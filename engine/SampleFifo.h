#pragma once

#include <atomic>
#include <new>
#include <vector>

#include "com/Result.h"

// A small FIFO of interface pointers, oldest first, each entry holding one
// reference. Not locked: the queue guards each FIFO with a lock of its own.
// Only Count may be read without that lock: a copy of the size kept as it
// changes, for readers that must not wait on the owner's lock.
template <class T>
class CSampleFifo
{
public:
    CSampleFifo() = default;
    CSampleFifo(const CSampleFifo&) = delete;
    CSampleFifo& operator=(const CSampleFifo&) = delete;
    ~CSampleFifo() { Clear(); }

    int Count() const { return m_count.load(); }
    bool Empty() const { return m_items.empty(); }
    T* Head() const { return m_items.front(); }

    // Takes over the caller's reference to p. When the array cannot grow,
    // raises E_OUTOFMEMORY and the caller keeps its reference.
    void Push(T* p)
    {
        try {
            m_items.push_back(p);
            m_count.store(static_cast<int>(m_items.size()));
        } catch (const std::bad_alloc&) {
            zav::ThrowHResult(E_OUTOFMEMORY);
        }
    }

    // Releases the head entry; the others move down one place.
    void DropHead()
    {
        T* p = m_items.front();
        m_items.erase(m_items.begin());
        m_count.store(static_cast<int>(m_items.size()));
        p->Release();
    }

    // Releases every entry and frees the storage.
    void Clear()
    {
        std::vector<T*> items;
        items.swap(m_items);
        m_count.store(0);
        for (T* p : items)
            p->Release();
    }

private:
    std::vector<T*> m_items;
    std::atomic<int> m_count{0};
};
