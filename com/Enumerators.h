#pragma once

#include <ocidl.h>

#include <new>
#include <vector>

#include "com/ObjectRoot.h"

namespace zav {

// A snapshot enumerator: it owns one reference on each item it holds and
// hands out a further one with every item it gives.
template <class TEnum, class TItem, const IID* piid>
class CSnapshotEnum final : public TEnum
{
public:
    // Takes the items with the references they already carry.
    static HRESULT Create(std::vector<TItem>&& items, TEnum** ppEnum)
    {
        auto* e = new (std::nothrow) CSnapshotEnum(std::move(items));
        if (!e) {
            for (TItem& item : items)
                ReleaseItem(item);
            return E_OUTOFMEMORY;
        }
        *ppEnum = e;
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceTable(riid, ppv, {{piid, static_cast<TEnum*>(this)}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_dwRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = ::InterlockedDecrement(&m_dwRef);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    STDMETHODIMP Next(ULONG count, TItem* items, ULONG* fetched) override
    {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
            items[n] = m_items[m_pos];
            AddRefItem(items[n]);
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        const size_t left = m_items.size() - m_pos;
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(TEnum** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::vector<TItem> copy;
        try {
            copy = m_items;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (TItem& item : copy)
            AddRefItem(item);
        const HRESULT hr = Create(std::move(copy), ppEnum);
        if (SUCCEEDED(hr))
            static_cast<CSnapshotEnum*>(*ppEnum)->m_pos = m_pos;
        return hr;
    }

private:
    explicit CSnapshotEnum(std::vector<TItem>&& items) : m_items(std::move(items)) { m_dwRef = 1; }
    ~CSnapshotEnum()
    {
        for (TItem& item : m_items)
            ReleaseItem(item);
    }

    static void AddRefItem(IConnectionPoint* p) { p->AddRef(); }
    static void ReleaseItem(IConnectionPoint* p) { p->Release(); }
    static void AddRefItem(CONNECTDATA& d) { d.pUnk->AddRef(); }
    static void ReleaseItem(CONNECTDATA& d) { d.pUnk->Release(); }

    volatile LONG m_dwRef;
    std::vector<TItem> m_items;
    size_t m_pos = 0;
};

using CEnumConnections = CSnapshotEnum<IEnumConnections, CONNECTDATA, &IID_IEnumConnections>;
using CEnumConnectionPoints = CSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints>;

} // namespace zav
