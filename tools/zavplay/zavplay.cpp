// A host of the control: creates it through COM by its class id, listens to
// its events for a moment, and releases it, saying what it did.

#include <windows.h>

#include <cstdio>

#include "zavtarvex5.h"

namespace {

class TimerCounter final : public IDispatch
{
public:
    volatile LONG ticks = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, DIID__ITarvex5Events))
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (id == 1)
            InterlockedIncrement(&ticks);
        return S_OK;
    }

private:
    volatile LONG m_refs = 0;
};

int Fail(const char* what, HRESULT hr)
{
    std::printf("zavplay: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return 1;
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITarvex5* control = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5,
                                  reinterpret_cast<void**>(&control));
    if (FAILED(hr))
        return Fail("creating the control", hr);
    std::printf("zavplay: created the control through COM\n");

    IUnknown* player = nullptr;
    control->get_AudioPlayer(&player);
    std::printf("zavplay: audio player: %s\n", player ? "created" : "none registered");
    if (player)
        player->Release();

    long state = -1;
    control->get_State(&state);
    std::printf("zavplay: state %ld\n", state);

    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    TimerCounter counter;
    DWORD cookie = 0;
    if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
        SUCCEEDED(container->FindConnectionPoint(DIID__ITarvex5Events, &point)) &&
        SUCCEEDED(point->Advise(&counter, &cookie))) {
        Sleep(1000);
        point->Unadvise(cookie);
        std::printf("zavplay: OnTimer arrived %ld times in one second\n", counter.ticks);
    }
    if (point)
        point->Release();
    if (container)
        container->Release();

    const ULONG left = control->Release();
    std::printf("zavplay: released the control (%lu references left)\n", left);
    CoUninitialize();
    return left == 0 ? 0 : 1;
}
