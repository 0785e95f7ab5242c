#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

// A small FIFO of interface pointers, oldest first, each entry holding one
// reference. Not locked: the queue guards each FIFO with a lock of its own.
// Only Count may be read without that lock (the size is written under it,
// atomically), for readers that must not wait on the owner's lock.
template <class T>
class CSampleFifo
{
public:
    CSampleFifo() = default;
    CSampleFifo(const CSampleFifo&) = delete;
    CSampleFifo& operator=(const CSampleFifo&) = delete;
    ~CSampleFifo() { Clear(); }

    int Count() const { return m_nSize.load(); }
    bool Empty() const { return m_nSize.load() == 0; }
    T* Head() const { return m_pItems[0]; }

    // Takes over the caller's reference to p. False when the storage cannot
    // grow: the caller keeps its reference.
    [[nodiscard]] bool Push(T* p)
    {
        const int size = m_nSize.load();
        if (size == m_nCapacity && !Grow())
            return false;
        m_pItems[size] = p;
        m_nSize.store(size + 1);
        return true;
    }

    // Releases the head entry; the others move down one place.
    void DropHead()
    {
        T* p = m_pItems[0];
        const int size = m_nSize.load();
        std::move(m_pItems.get() + 1, m_pItems.get() + size, m_pItems.get());
        m_nSize.store(size - 1);
        p->Release();
    }

    // Releases every entry and frees the storage.
    void Clear()
    {
        const std::unique_ptr<T*[]> items = std::move(m_pItems);
        const int n = m_nSize.exchange(0);
        m_nCapacity = 0;
        for (int i = 0; i < n; ++i)
            items[i]->Release();
    }

private:
    // Twice the room, or none when memory runs out: the entries stay.
    bool Grow()
    {
        const int capacity = m_nCapacity > 0 ? m_nCapacity * 2 : kFirstCapacity;
        std::unique_ptr<T*[]> items(new (std::nothrow) T*[capacity]);
        if (!items)
            return false;
        std::copy(m_pItems.get(), m_pItems.get() + m_nSize.load(), items.get());
        m_pItems = std::move(items);
        m_nCapacity = capacity;
        return true;
    }

    static constexpr int kFirstCapacity = 8;

    std::unique_ptr<T*[]> m_pItems;
    std::atomic<int> m_nSize{0};
    int m_nCapacity = 0;
};
