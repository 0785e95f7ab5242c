/*
 * Each case creates an object through COM, keeps one object handed out from it and releases the
 * rest. It then checks through DllCanUnloadNow that the kept object alone holds its DLL: S_FALSE
 * while it lives and S_OK once its last reference goes. The test finds the DLL by name after the
 * case has run and takes a module reference of its own, which TearDown gives back, so the DLL
 * stays mapped while its export is called.
 */
#include <gtest/gtest.h>

#include <ocidl.h>
#include <strmif.h>

#include <ostream>
#include <string>

#include "com/ComPtr.h"
#include "tests/win/support/ScopedApartment.h"
#include "zavtarvex5.h"

namespace {

using zav::CComPtr;

// Made through COM, as a host does; the object it came from is released
// before this returns, so only the kept object is left.
using KeepFn = void (*)(IUnknown** kept);

struct KeptCase
{
    const char* name;
    const wchar_t* dll; // the module that made the kept object
    KeepFn keep;
};

// gtest prints each case by its name only.
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

CComPtr<ITarvex5> MakeControl()
{
    CComPtr<ITarvex5> control;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5,
                                     reinterpret_cast<void**>(&control)));
    return control;
}

CComPtr<IConnectionPoint> FindPoint(IUnknown* object, REFIID events)
{
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    // An object with no container gives an empty pointer, which the caller's ASSERT_TRUE then
    // reports.
    if (SUCCEEDED(container.QueryFrom(object, IID_IConnectionPointContainer)))
        EXPECT_EQ(S_OK, container->FindConnectionPoint(events, &point));
    return point;
}

void KeepControlConnections(IUnknown** kept)
{
    CComPtr<ITarvex5> control = MakeControl();
    ASSERT_TRUE(control);
    CComPtr<IConnectionPoint> point = FindPoint(control, DIID__ITarvex5Events);
    ASSERT_TRUE(point);
    // A failed assertion returns early and leaves kept null, which the test's ASSERT_NE catches.
    ASSERT_EQ(S_OK, point->EnumConnections(reinterpret_cast<IEnumConnections**>(kept)));
}

// The control's sink on its audio player, as the player's point lists it.
void KeepControlAudioSink(IUnknown** kept)
{
    CComPtr<ITarvex5> control = MakeControl();
    ASSERT_TRUE(control);
    CComPtr<IUnknown> player;
    ASSERT_EQ(S_OK, control->get_AudioPlayer(&player));
    ASSERT_TRUE(player) << "the companion DLL is registered by the test set-up";
    CComPtr<IConnectionPoint> point = FindPoint(player, DIID__IQuenda5Events);
    ASSERT_TRUE(point);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data{};
    // Next hands out pUnk with a reference the caller owns, so kept takes that reference over
    // while the control, player, point and enumerator are all released on return.
    ASSERT_EQ(S_OK, connections->Next(1, &data, nullptr));
    *kept = data.pUnk;
}

void KeepFilterMediaTypes(IUnknown** kept)
{
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    CComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));
    CComPtr<IPin> pin;
    ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    // The filter, pin enumerator and first pin are released on return, leaving only the media type
    // enumerator.
    ASSERT_EQ(S_OK, pin->EnumMediaTypes(reinterpret_cast<IEnumMediaTypes**>(kept)));
}

class ModuleLockTest : public ::testing::TestWithParam<KeptCase>
{
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(apartment.Result()); }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }

    HRESULT CanUnloadNow() const
    {
        // The export is looked up on each call through the module the test found.
        auto canUnload =
            reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        return canUnload();
    }

    ScopedApartment apartment;
    HMODULE module = nullptr;
};

// A host that keeps an object a DLL handed out keeps that DLL loaded, after
// the object it came from has gone.
TEST_P(ModuleLockTest, KeptObjectHoldsItsDllUntilReleased)
{
    IUnknown* kept = nullptr;
    GetParam().keep(&kept);
    ASSERT_NE(nullptr, kept);
    // Flag 0 adds a reference to the module, which TearDown releases with FreeLibrary.
    ASSERT_TRUE(GetModuleHandleExW(0, GetParam().dll, &module)) << "COM loaded the registered DLL";
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    // A Release that returns 0 shows the kept object held the last reference.
    EXPECT_EQ(0u, kept->Release());
    EXPECT_EQ(S_OK, CanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(Objects, ModuleLockTest,
                         ::testing::Values(KeptCase{"ControlConnections", L"zavtarvex5.dll", &KeepControlConnections},
                                           KeptCase{"ControlAudioSink", L"zavtarvex5.dll", &KeepControlAudioSink},
                                           KeptCase{"FilterMediaTypes", L"zavcompanions.dll", &KeepFilterMediaTypes}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
