/*
 * Loads the type library straight from the server DLL without registering it, then checks its
 * shape: the library attributes, the order and kind of its three types, the event methods, the
 * coclass's implemented interfaces, and each member of the main interface with its id, vtable
 * slot, parameter count and help string. The fixture's SetUp loads the library into lib and
 * TearDown releases it, so each test reads from its own loaded copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/server/ServerDll.h"
#include "zavtarvex5.h"

namespace {

class TypeLibTest : public ::testing::Test
{
protected:
    // REGKIND_NONE loads the library without writing to the registry. If loading fails, lib can
    // stay null, which TearDown checks.
    void SetUp() override { ASSERT_EQ(S_OK, LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &lib)); }
    void TearDown() override
    {
        if (lib)
            lib->Release();
    }
    std::wstring Doc(ITypeInfo* info, MEMBERID id, bool help)
    {
        BSTR name = nullptr, helpString = nullptr;
        info->GetDocumentation(id, &name, &helpString, nullptr, nullptr);
        // Picks the help string or the name and maps a null BSTR to an empty string. Both BSTRs
        // are freed whichever one was asked for. The HRESULT is ignored, so a failed lookup also
        // yields an empty string.
        std::wstring result = (help ? helpString : name) ? (help ? helpString : name) : L"";
        SysFreeString(name);
        SysFreeString(helpString);
        return result;
    }
    ITypeLib* lib = nullptr;
};

TEST_F(TypeLibTest, LibraryAttributesAndTypeOrder)
{
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_zavtarvex5Lib, attr->guid));
    EXPECT_EQ(0x0409u, attr->lcid);
    // SYS_WIN64 holds only for a 64-bit build of the library.
    EXPECT_EQ(SYS_WIN64, attr->syskind);
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // Wine reports LIBFLAG_FHASDISKIMAGE (0x8) of every library it loads.
    EXPECT_EQ(0, attr->wLibFlags & ~0x8);
    lib->ReleaseTLibAttr(attr);

    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(S_OK, lib->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_STREQ(L"zavtarvex5Lib", name);
    EXPECT_EQ(nullptr, help);
    SysFreeString(name);

    ASSERT_EQ(3u, lib->GetTypeInfoCount());
    struct
    {
        const wchar_t* name;
        TYPEKIND kind;
        WORD flags;
        const GUID* guid;
    } const expected[] = {
        {L"_ITarvex5Events", TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE, &DIID__ITarvex5Events},
        {L"Tarvex5", TKIND_COCLASS, TYPEFLAG_FCANCREATE, &CLSID_Tarvex5},
        {L"ITarvex5", TKIND_INTERFACE, 0, &IID_ITarvex5},
    };
    // Types are read by index, so this table also fixes their order in the library.
    for (UINT i = 0; i < 3; ++i) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(S_OK, lib->GetTypeInfo(i, &info));
        EXPECT_EQ(expected[i].name, Doc(info, MEMBERID_NIL, false));
        // None of the three types has a help string.
        EXPECT_EQ(L"", Doc(info, MEMBERID_NIL, true));
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
        EXPECT_EQ(expected[i].kind, ta->typekind);
        EXPECT_EQ(expected[i].flags, ta->wTypeFlags);
        EXPECT_TRUE(IsEqualGUID(*expected[i].guid, ta->guid));
        info->ReleaseTypeAttr(ta);
        info->Release();
    }
}

TEST_F(TypeLibTest, EventsHaveThreeMethodsWithoutParameters)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(DIID__ITarvex5Events, &info));
    const wchar_t* names[] = {L"OnTimer", L"OnChangeState", L"OnEndPlay"};
    for (UINT i = 0; i < 3; ++i) {
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(i, &fd));
        // Event ids run 1, 2, 3 in the order of names.
        EXPECT_EQ(static_cast<MEMBERID>(i + 1), fd->memid);
        EXPECT_EQ(0, fd->cParams);
        EXPECT_EQ(VT_HRESULT, fd->elemdescFunc.tdesc.vt);
        EXPECT_EQ(names[i], Doc(info, fd->memid, false));
        // Each event's help string is the word method followed by its name.
        EXPECT_EQ(std::wstring(L"method ") + names[i], Doc(info, fd->memid, true));
        info->ReleaseFuncDesc(fd);
    }
    info->Release();
}

TEST_F(TypeLibTest, CoclassNamesItsDefaultInterfaceAndSource)
{
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(CLSID_Tarvex5, &info));
    struct
    {
        const GUID* guid;
        INT flags;
    } const expected[] = {{&IID_ITarvex5, IMPLTYPEFLAG_FDEFAULT},
                          {&DIID__ITarvex5Events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    // Index 0 is the default interface and index 1 the default source, which is the events
    // interface.
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        ASSERT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
        EXPECT_EQ(expected[i].flags, flags);
        HREFTYPE ref = 0;
        ITypeInfo* impl = nullptr;
        ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(i, &ref));
        // The implemented type is reached through its reference handle, and its attributes then
        // give the GUID to compare.
        ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, &impl));
        TYPEATTR* ta = nullptr;
        impl->GetTypeAttr(&ta);
        EXPECT_TRUE(IsEqualGUID(*expected[i].guid, ta->guid));
        impl->ReleaseTypeAttr(ta);
        impl->Release();
    }
    info->Release();
}

TEST_F(TypeLibTest, InterfaceMembersFollowTheVtableOrder)
{
    struct Member
    {
        const wchar_t* name;
        INVOKEKIND kind;
        short params;
    };
    const Member members[29] = {
        {L"SendCommandEx", INVOKE_FUNC, 3},      {L"SetViewMode", INVOKE_FUNC, 1},
        {L"WindowHandle", INVOKE_PROPERTYGET, 1}, {L"WindowHandle", INVOKE_PROPERTYPUT, 1},
        {L"videoFormat", INVOKE_PROPERTYGET, 1},  {L"videoFormat", INVOKE_PROPERTYPUT, 1},
        {L"audioFormat", INVOKE_PROPERTYGET, 1},  {L"audioFormat", INVOKE_PROPERTYPUT, 1},
        {L"videoTransform", INVOKE_PROPERTYGET, 1}, {L"audioTransform", INVOKE_PROPERTYGET, 1},
        {L"dataTransform", INVOKE_PROPERTYGET, 1}, {L"SendData", INVOKE_FUNC, 1},
        {L"ReceiveData", INVOKE_FUNC, 1},        {L"RedrawData", INVOKE_FUNC, 0},
        {L"OnPaint", INVOKE_FUNC, 0},            {L"OnSize", INVOKE_FUNC, 0},
        {L"OnMove", INVOKE_FUNC, 0},             {L"OnDisplayChange", INVOKE_FUNC, 0},
        {L"AudioPlayer", INVOKE_PROPERTYGET, 1},  {L"mediaSrc", INVOKE_PROPERTYGET, 1},
        {L"mediaSrc", INVOKE_PROPERTYPUT, 1},     {L"State", INVOKE_PROPERTYGET, 1},
        {L"CurrentTime", INVOKE_PROPERTYGET, 1},  {L"StartPlay", INVOKE_FUNC, 1},
        {L"PausePlay", INVOKE_FUNC, 0},          {L"StopPlay", INVOKE_FUNC, 0},
        {L"PrevFrame", INVOKE_FUNC, 0},          {L"NextFrame", INVOKE_FUNC, 0},
        {L"Seek", INVOKE_FUNC, 1},
    };
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(IID_ITarvex5, &info));
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&ta));
    ASSERT_EQ(29, ta->cFuncs);
    EXPECT_EQ(1, ta->cImplTypes);
    info->ReleaseTypeAttr(ta);

    MEMBERID lastGet = 0;
    for (UINT i = 0; i < 29; ++i) {
        const Member& m = members[i];
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(i, &fd));
        // A put shares the id of the get just before it, and every other member's id is the base
        // plus its index. For example, the WindowHandle get at index 2 expects 0x60010002, its put
        // at index 3 expects the same, and the videoFormat get at index 4 expects 0x60010004, so
        // ids skip the put indices.
        const MEMBERID expectedId = m.kind == INVOKE_PROPERTYPUT ? lastGet : static_cast<MEMBERID>(0x60010000 + i);
        if (m.kind == INVOKE_PROPERTYGET)
            lastGet = expectedId;
        EXPECT_EQ(expectedId, fd->memid) << i;
        EXPECT_EQ(m.kind, fd->invkind) << i;
        EXPECT_EQ(m.params, fd->cParams) << i;
        EXPECT_EQ(CC_STDCALL, fd->callconv) << i;
        EXPECT_EQ(FUNC_PUREVIRTUAL, fd->funckind) << i;
        EXPECT_EQ(VT_HRESULT, fd->elemdescFunc.tdesc.vt) << i;
        // Three pointer slots come before the first member, so on a 64-bit build index 0 sits at
        // offset 24 and index 28 at 248.
        EXPECT_EQ(static_cast<SHORT>(i * sizeof(void*) + 3 * sizeof(void*)), fd->oVft) << i;

        BSTR names[4] = {};
        UINT count = 0;
        // No member in the table has more than three parameters, so four names cover a member's
        // name plus all of its parameters.
        info->GetNames(fd->memid, names, 4, &count);
        // Names are looked up by member id, which a put shares with its get.
        if (m.kind != INVOKE_PROPERTYPUT) {
            // The count is the member name plus one name per parameter, for example 4 for
            // SendCommandEx with its 3 parameters.
            EXPECT_EQ(static_cast<UINT>(1 + m.params), count) << i;
            EXPECT_EQ(m.name, std::wstring(names[0] ? names[0] : L"")) << i;
        }
        for (BSTR& n : names)
            SysFreeString(n);

        // Gets and puts are both documented as property, and functions as method.
        const std::wstring prefix = m.kind == INVOKE_FUNC ? L"method " : L"property ";
        BSTR help = nullptr;
        info->GetDocumentation(fd->memid, nullptr, &help, nullptr, nullptr);
        EXPECT_EQ(prefix + m.name, std::wstring(help ? help : L"")) << i;
        SysFreeString(help);
        info->ReleaseFuncDesc(fd);
    }
    info->Release();
}

} // namespace
