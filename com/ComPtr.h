#pragma once

#include <unknwn.h>

#include <memory>
#include <utility>

namespace zav {

// Owning COM interface pointer: one reference, released when replaced or
// destroyed.
template <class T>
class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* p)
    {
        if (p)
            p->AddRef();
        Reset(p);
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.m_p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
            Reset(std::exchange(other.m_p, nullptr));
        return *this;
    }

    // Clears the member before releasing, so a re-entrant call sees null.
    void Release() { Reset(nullptr); }

    void Attach(T* p) { Reset(p); }
    T* Detach() { return std::exchange(m_p, nullptr); }

    T* Get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }
    // For an out-parameter: lets go of what was held, so that a call that
    // fills it in cannot leak the earlier reference.
    T** operator&()
    {
        Release();
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }

    // Queries p for this pointer's interface; null when p refuses or is null.
    HRESULT QueryFrom(IUnknown* p, REFIID iid)
    {
        Release();
        return p ? p->QueryInterface(iid, reinterpret_cast<void**>(&m_p)) : E_POINTER;
    }

    HRESULT CopyTo(T** pp) const
    {
        if (!pp)
            return E_POINTER;
        *pp = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }

private:
    void Reset(T* p)
    {
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }

    T* m_p = nullptr;
};

} // namespace zav
