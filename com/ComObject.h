#pragma once

#include <windows.h>

#include <new>

#include "com/Boundary.h"
#include "com/ModuleLock.h"
#include "com/ObjectRoot.h"
#include "com/Result.h"

// The classes that turn a class T (deriving from CComObjectRoot and its
// interfaces, with HRESULT InternalQueryInterface(REFIID, void**)) into a
// live COM object: stand-alone, or aggregated inside an outer object.

namespace zav {

// Runs the object's teardown once its reference count reaches 0:
// FinalRelease, then the memory once no worker thread holds a life reference.
template <class TObject>
void DestroyObject(TObject* p)
{
    p->FinalRelease();
    p->ReleaseLifeRef();
}

template <class T>
class CComObject final : private CModuleLock, public T
{
public:
    CComObject()
    {
        this->SetDeleter([](void* p) { delete static_cast<CComObject*>(p); }, this);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return this->InternalQueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = this->InternalRelease();
        if (n == 0) {
            // Keep the count away from 0 while FinalRelease runs: anything
            // that AddRefs and Releases us then must not start a second teardown.
            this->m_dwRef = -(LONG_MAX / 2);
            DestroyObject(this);
        }
        return n;
    }
};

// The aggregated object's view of IUnknown: everything goes to the outer.
template <class T>
class CComContainedObject final : public T
{
public:
    explicit CComContainedObject(IUnknown* outer) { this->m_pOuterUnknown = outer; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return this->m_pOuterUnknown->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return this->m_pOuterUnknown->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->m_pOuterUnknown->Release(); }
};

// The inner, non-delegating unknown handed to the outer object.
template <class T>
class CComAggObject final : private CModuleLock, public IUnknown
{
public:
    explicit CComAggObject(IUnknown* outer) : m_contained(outer)
    {
        m_contained.SetDeleter([](void* p) { delete static_cast<CComAggObject*>(p); }, this);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.InternalQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_dwRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = ::InterlockedDecrement(&m_dwRef);
        if (n == 0) {
            m_dwRef = -(LONG_MAX / 2);
            DestroyObject(&m_contained);
        }
        return static_cast<ULONG>(n);
    }

    T* Object() { return &m_contained; }

private:
    volatile LONG m_dwRef = 0;
    CComContainedObject<T> m_contained;
};

// The creator: constructor, object lock, FinalConstruct, then the query for
// the interface asked; a failure on the way tears the object down (with
// FinalRelease) before this returns. Only IUnknown may be asked by an outer
// object.
template <class T>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;

    IUnknown* unknown = nullptr;
    T* object = nullptr;
    // A constructor that throws (a lock or an event it could not make) has
    // kept nothing; its error is the result.
    ZAV_RETURN_IF_FAILED(CatchHResult([&] {
        if (outer) {
            auto* agg = new CComAggObject<T>(outer);
            agg->AddRef();
            unknown = agg;
            object = agg->Object();
        } else {
            auto* obj = new CComObject<T>();
            obj->InternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
            object = obj;
        }
        return S_OK;
    }));

    // The reference taken above is held across FinalConstruct: a query and
    // release inside it must not destroy the object under construction.
    HRESULT hr = object->ObjectLockResult();
    if (SUCCEEDED(hr))
        hr = CatchHResult([&] { return object->FinalConstruct(); });
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(riid, ppv);
    unknown->Release();
    return hr;
}

} // namespace zav
