#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <memory>

// The counting fakes every test builds on: FakeUnknown for a fake the code
// may own (deleted at its last Release), CountedFake for one that lives on
// the test's stack (counted only, so a test checks it came back to 0).

// Counts the fake objects alive that were made with it, so a test can check
// that every reference the code took was released; and the objects deleted
// while a thread was still inside them.
class FakeLiveCount
{
public:
    long Alive() const { return m_nAlive.load(); }
    long DeletedInUse() const { return m_nDeletedInUse.load(); }
    void Born() { ++m_nAlive; }
    void Died() { --m_nAlive; }
    void DiedInUse() { ++m_nDeletedInUse; }

private:
    std::atomic<long> m_nAlive{0};
    std::atomic<long> m_nDeletedInUse{0};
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
    const std::shared_ptr<FakeLiveCount>& Live() const { return m_live; }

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

// Counts references, never deletes: the object lives on the test's stack.
// A fake answers more interfaces by overriding Answers.
template <class TInterface>
class CountedFake : public TInterface
{
public:
    virtual ~CountedFake() = default;
    LONG Refs() const { return m_refs; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !Answers(riid))
            return E_NOINTERFACE;
        *ppv = static_cast<TInterface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }

protected:
    virtual bool Answers(REFIID) const { return false; }

private:
    volatile LONG m_refs = 0;
};

// An event sink on the test's stack: answers IDispatch and the event
// interface given; a fake adds Invoke.
class FakeEventSink : public CountedFake<IDispatch>
{
public:
    explicit FakeEventSink(REFIID events) : m_events(events) {}

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

protected:
    bool Answers(REFIID riid) const override { return IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_events); }

private:
    const IID m_events;
};
