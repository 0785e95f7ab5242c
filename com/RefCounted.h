#pragma once

#include <windows.h>

#include <utility>

namespace zav {

// Intrusive reference count for the project's own shared objects (not COM
// objects): whoever holds a pointer holds one reference. The object starts
// with one reference, owned by whoever created it.
class CRefCounted
{
public:
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void AddRef() { ::InterlockedIncrement(&m_cRef); }
    void Release()
    {
        if (::InterlockedDecrement(&m_cRef) == 0)
            delete this;
    }

protected:
    CRefCounted() = default;
    virtual ~CRefCounted() = default;

private:
    volatile LONG m_cRef = 1;
};

// Holds one reference to a CRefCounted object.
template <class T>
class CRefPtr
{
public:
    CRefPtr() = default;
    // Takes over a reference the caller already holds.
    explicit CRefPtr(T* p) : m_p(p) {}
    CRefPtr(const CRefPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CRefPtr(CRefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // From a pointer to a derived class.
    template <class U>
    CRefPtr(const CRefPtr<U>& other) : m_p(other.Get())
    {
        if (m_p)
            m_p->AddRef();
    }
    CRefPtr& operator=(CRefPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CRefPtr() { Reset(); }

    // Drops the reference held, if any.
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace zav
