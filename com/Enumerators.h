#pragma once

#include <ocidl.h>

#include <initializer_list>
#include <vector>

#include "com/Boundary.h"
#include "com/ComPtr.h"
#include "com/ModuleLock.h"
#include "com/ObjectRoot.h"

namespace zav {

// Item traits: Copy gives the enumerator (or its caller) an item of its own,
// a reference or a duplicate, and may fail; Free lets such an item go.
template <class I>
struct InterfaceItemTraits
{
    static bool Copy(I* const& src, I** dst)
    {
        src->AddRef();
        *dst = src;
        return true;
    }
    static void Free(I*& item) { item->Release(); }
};

struct ConnectDataTraits
{
    static bool Copy(const CONNECTDATA& src, CONNECTDATA* dst)
    {
        src.pUnk->AddRef();
        *dst = src;
        return true;
    }
    static void Free(CONNECTDATA& item) { item.pUnk->Release(); }
};

// A snapshot enumerator: it holds its own copy of each item, taken when it
// was made, and hands out a further copy with every item it gives. It keeps
// its module loaded after the object it came from has gone.
template <class TEnum, class TItem, const IID* piid, class Traits>
class CSnapshotEnum final : private CModuleLock, public TEnum
{
public:
    // E_OUTOFMEMORY, with *ppEnum null, when memory runs out.
    static HRESULT Create(const std::vector<TItem>& items, TEnum** ppEnum)
    {
        return Create(items.data(), items.size(), ppEnum);
    }
    static HRESULT Create(std::initializer_list<TItem> items, TEnum** ppEnum)
    {
        return Create(items.begin(), items.size(), ppEnum);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryInterfaceTable(riid, ppv, {{piid, static_cast<TEnum*>(this)}});
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = ::InterlockedDecrement(&m_cRef);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    STDMETHODIMP Next(ULONG count, TItem* items, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) {
            if (!Traits::Copy(m_items[m_pos], &items[n])) {
                m_pos -= n;
                while (n > 0)
                    Traits::Free(items[--n]);
                return E_OUTOFMEMORY;
            }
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
        const HRESULT hr = Create(m_items, ppEnum);
        if (SUCCEEDED(hr))
            static_cast<CSnapshotEnum*>(*ppEnum)->m_pos = m_pos;
        return hr;
    }

private:
    CSnapshotEnum() = default;

    static HRESULT Create(const TItem* items, size_t count, TEnum** ppEnum)
    {
        *ppEnum = nullptr;
        return CatchHResult([&] {
            auto* made = new CSnapshotEnum();
            CComPtr<TEnum> e;
            e.Attach(made);
            std::vector<TItem>& kept = made->m_items;
            kept.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                TItem copy{};
                if (!Traits::Copy(items[i], &copy))
                    return E_OUTOFMEMORY;
                kept.push_back(copy); // reserved: does not throw
            }
            *ppEnum = e.Detach();
            return S_OK;
        });
    }

    ~CSnapshotEnum()
    {
        for (TItem& item : m_items)
            Traits::Free(item);
    }

    volatile LONG m_cRef = 1;
    std::vector<TItem> m_items;
    size_t m_pos = 0;
};

using CEnumConnections = CSnapshotEnum<IEnumConnections, CONNECTDATA, &IID_IEnumConnections, ConnectDataTraits>;
using CEnumConnectionPoints = CSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints,
                                            InterfaceItemTraits<IConnectionPoint>>;

} // namespace zav
