/*
 * Calls the DLL's exports directly through ServerDll rather than through COM, inside an apartment
 * that each test's SetUp checks first. It covers class-object lookup, the unload count and refused
 * aggregation. The factory comes from GetClassObject, and CanUnloadNow reports whether a factory,
 * an object or LockServer still holds the module.
 */
#include <gtest/gtest.h>

#include "tests/win/server/ServerDll.h"
#include "tests/win/support/ScopedApartment.h"
#include "zavtarvex5.h"

namespace {

class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(m_apartment.Result()); }

    ScopedApartment m_apartment;
};

TEST_F(FactoryTest, ClassObjectLookUp)
{
    ServerDll dll;
    // The out pointer starts as a junk value so the test can see a failed lookup write null into
    // it.
    void* p = reinterpret_cast<void*>(0xdeadbeefULL);
    // IID_ITarvex5, passed here as the class id, is not a class the DLL serves.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, dll.GetClassObject(IID_ITarvex5, IID_IClassFactory, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(E_POINTER, dll.GetClassObject(CLSID_Tarvex5, IID_IClassFactory, nullptr));

    IClassFactory* a = nullptr;
    IClassFactory* b = nullptr;
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Tarvex5, IID_IClassFactory, reinterpret_cast<void**>(&a)));
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Tarvex5, IID_IUnknown, reinterpret_cast<void**>(&b)));
    EXPECT_EQ(static_cast<IUnknown*>(a), static_cast<IUnknown*>(b)) << "one factory, made once and kept";
    b->Release();

    p = reinterpret_cast<void*>(0xdeadbeefULL);
    EXPECT_EQ(E_NOINTERFACE, a->CreateInstance(nullptr, IID_IDispatch, &p));
    EXPECT_EQ(nullptr, p);
    a->Release();
}

TEST_F(FactoryTest, LockCountFollowsObjectsFactoriesAndLockServer)
{
    ServerDll dll;
    EXPECT_EQ(S_OK, dll.CanUnloadNow());

    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Tarvex5, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "a host holding the factory keeps the DLL";

    ITarvex5* control = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITarvex5, reinterpret_cast<void**>(&control)));
    // LockServer(TRUE) keeps the count up after both the factory and the control are gone.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory->Release();
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    EXPECT_EQ(0u, control->Release());
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow()) << "LockServer still holds it";

    // A fresh factory is fetched only to undo the lock, after which nothing holds the DLL.
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Tarvex5, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory->Release();
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

TEST_F(FactoryTest, AggregationAsksForIUnknownOnly)
{
    ServerDll dll;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_Tarvex5, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IUnknown* outer = factory; // any object will do: it is never called when refused
    void* p = reinterpret_cast<void*>(0xdeadbeefULL);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_ITarvex5, &p));
    EXPECT_EQ(nullptr, p);
    factory->Release();
    // The refused creation leaves no lock behind once the factory is released.
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

} // namespace
