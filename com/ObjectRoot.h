#pragma once

#include <windows.h>

#include <initializer_list>
#include <new>

#include "com/Lock.h"

namespace zav {

// Base of every COM object of ours: the interlocked reference count, the
// object lock and the aggregating outer unknown.
//
// Besides the reference count an object has a life count: 1 for the object
// itself, plus one for each worker thread that may outlive the object's last
// Release (a thread blocked in a host's sink, say). Memory goes only when the
// life count reaches 0, so such a thread never touches freed memory.
class CComObjectRoot
{
public:
    CComObjectRoot() = default;
    CComObjectRoot(const CComObjectRoot&) = delete;
    CComObjectRoot& operator=(const CComObjectRoot&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // Object lock: guards connection-point sink lists and what else the
    // object declares. The creator checks ObjectLockResult before
    // FinalConstruct; no lock is taken before.
    void Enter() { m_csObject.Enter(); }
    void Leave() { m_csObject.Leave(); }

    ULONG InternalAddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_dwRef)); }
    ULONG InternalRelease() { return static_cast<ULONG>(::InterlockedDecrement(&m_dwRef)); }

    void AddLifeRef() { ::InterlockedIncrement(&m_lLife); }
    // Drops one life reference; the last one deletes the whole object.
    void ReleaseLifeRef()
    {
        if (::InterlockedDecrement(&m_lLife) == 0)
            m_pfnDelete(m_pDeleteContext);
    }

    // Set by the creator: how to delete the most-derived object.
    void SetDeleter(void (*pfn)(void*), void* context)
    {
        m_pfnDelete = pfn;
        m_pDeleteContext = context;
    }
    // A lock that could not be made fails the creation with E_OUTOFMEMORY.
    HRESULT ObjectLockResult() const { return m_csObject.IsInitialised() ? S_OK : E_OUTOFMEMORY; }

protected:
    ~CComObjectRoot() = default;

    volatile LONG m_dwRef = 0;
    volatile LONG m_lLife = 1;
    IUnknown* m_pOuterUnknown = nullptr; // not owned: the aggregate owns us

private:
    CCriticalSection m_csObject{std::nothrow};
    void (*m_pfnDelete)(void*) = nullptr;
    void* m_pDeleteContext = nullptr;

    template <class T>
    friend class CComContainedObject;
};

// One row of an object's interface table.
struct CInterfaceEntry
{
    const IID* piid;
    void* pInterface;
};

// Looks riid up in the table; the first row answers IID_IUnknown too.
HRESULT QueryInterfaceTable(REFIID riid, void** ppv, std::initializer_list<CInterfaceEntry> table);

} // namespace zav
