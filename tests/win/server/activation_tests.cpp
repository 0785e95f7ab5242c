/*
 * Creates the registered control through COM inside an apartment, fetches its audio player, and
 * checks by file name which DLL implements each object. The implementing module is found from the
 * address of the first entry in the object's vtable.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/win/support/ScopedApartment.h"
#include "zavtarvex5.h"

namespace {

// The file name of the module whose code implements an interface.
std::wstring ImplementingModule(IUnknown* p)
{
    void* firstMethod = (*reinterpret_cast<void***>(p))[0];
    HMODULE module = nullptr;
    // The unchanged-refcount flag finds the module that owns that address without taking a
    // reference, so nothing needs to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(firstMethod), &module);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name = path;
    // Only the file name after the last backslash is returned, so the install path does not
    // matter.
    return name.substr(name.find_last_of(L'\\') + 1);
}

// Through COM, as a host does: the registered control creates the
// registered audio player.
TEST(Activation, RegisteredControlCreatesTheRegisteredAudioPlayer)
{
    ScopedApartment apartment;
    ASSERT_HRESULT_SUCCEEDED(apartment.Result());
    ITarvex5* control = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Tarvex5, nullptr, CLSCTX_INPROC_SERVER, IID_ITarvex5,
                                     reinterpret_cast<void**>(&control)));
    EXPECT_EQ(L"zavtarvex5.dll", ImplementingModule(control));

    IUnknown* player = nullptr;
    ASSERT_EQ(S_OK, control->get_AudioPlayer(&player));
    ASSERT_NE(nullptr, player) << "the companion DLL is registered by the test set-up";
    IQuenda5* quenda = nullptr;
    ASSERT_EQ(S_OK, player->QueryInterface(IID_IQuenda5, reinterpret_cast<void**>(&quenda)));
    EXPECT_EQ(L"zavcompanions.dll", ImplementingModule(quenda));
    quenda->Release();
    player->Release();
    EXPECT_EQ(0u, control->Release());
}

} // namespace
