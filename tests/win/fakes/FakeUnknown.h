#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <memory>

// Counts the fake objects alive that were made with it, so a test can check
// that every reference the code took was released.
class FakeLiveCount
{
public:
    long Alive() const { return m_nAlive.load(); }
    void Born() { ++m_nAlive; }
    void Died() { --m_nAlive; }

private:
    std::atomic<long> m_nAlive{0};
};

// IUnknown for a fake with one interface I (IUnknown itself for a plain
// object): a real count, deleted at zero, QueryInterface that clears the
// out-pointer on refusal.
template <class I>
class FakeUnknown : public I
{
public:
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG n = --m_nRef;
        if (n == 0)
            delete this;
        return n;
    }

    ULONG RefCount() const { return m_nRef.load(); }

protected:
    FakeUnknown(REFIID iid, std::shared_ptr<FakeLiveCount> live)
        : m_iid(iid), m_live(std::move(live))
    {
        if (m_live)
            m_live->Born();
    }
    virtual ~FakeUnknown()
    {
        if (m_live)
            m_live->Died();
    }

private:
    std::atomic<ULONG> m_nRef{1};
    const IID m_iid;
    const std::shared_ptr<FakeLiveCount> m_live;
};
