#pragma once

// The two enumerators a filter hands out: its pins and a pin's media types.
// Each holds a snapshot taken when it was made; every item given out is a
// new reference (a pin) or a new task-memory copy (a media type).
#include <windows.h>
#include <strmif.h>

#include <new>
#include <vector>

#include "com/ObjectRoot.h"
#include "views/MediaType.h"

struct PinItemTraits
{
    static bool Copy(IPin* src, IPin** dst)
    {
        src->AddRef();
        *dst = src;
        return true;
    }
    static void Free(IPin* item) { item->Release(); }
};

struct MediaTypeItemTraits
{
    static bool Copy(AM_MEDIA_TYPE* src, AM_MEDIA_TYPE** dst)
    {
        *dst = zav::CreateMediaTypeCopy(*src);
        return *dst != nullptr;
    }
    static void Free(AM_MEDIA_TYPE* item) { zav::DeleteMediaTypeCopy(item); }
};

template <class TEnum, class TItem, const IID* piid, class Traits>
class CFilterEnum final : public TEnum
{
public:
    // Copies the items; null when memory runs out.
    static TEnum* Create(const std::vector<TItem>& items)
    {
        auto* e = new (std::nothrow) CFilterEnum();
        if (!e)
            return nullptr;
        try {
            e->m_items.reserve(items.size());
        } catch (const std::bad_alloc&) {
            delete e;
            return nullptr;
        }
        for (TItem item : items) {
            TItem copy{};
            if (!Traits::Copy(item, &copy)) {
                delete e;
                return nullptr;
            }
            e->m_items.push_back(copy);
        }
        return e;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return zav::QueryInterfaceTable(riid, ppv, {{piid, static_cast<TEnum*>(this)}});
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
        auto* copy = static_cast<CFilterEnum*>(Create(m_items));
        *ppEnum = copy;
        if (!copy)
            return E_OUTOFMEMORY;
        copy->m_pos = m_pos;
        return S_OK;
    }

private:
    CFilterEnum() = default;
    ~CFilterEnum()
    {
        for (TItem item : m_items)
            Traits::Free(item);
    }

    volatile LONG m_cRef = 1;
    std::vector<TItem> m_items;
    size_t m_pos = 0;
};

using CEnumPinsImpl = CFilterEnum<IEnumPins, IPin*, &IID_IEnumPins, PinItemTraits>;
using CEnumMediaTypesImpl = CFilterEnum<IEnumMediaTypes, AM_MEDIA_TYPE*, &IID_IEnumMediaTypes, MediaTypeItemTraits>;
