#pragma once

#include <windows.h>

// Intrusive reference count for the engine's own shared objects (not COM
// objects): whoever holds a pointer holds one reference.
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
    CRefPtr(const CRefPtr&) = delete;
    CRefPtr& operator=(const CRefPtr&) = delete;
    ~CRefPtr()
    {
        if (m_p)
            m_p->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
