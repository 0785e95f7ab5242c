/*
 * Checks the resources built into the server DLL, either byte for byte or field by field: the two
 * registry scripts, the name string, the manifest, the type library and the version block. Each
 * test loads the DLL through ServerDll and reads US English resources from its module handle. The
 * version block is read from the file on disk through DllPath instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/win/server/ServerDll.h"
#include "zavtarvex5.h"

namespace {

constexpr WORD kEnglishUS = 0x0409;

// Returns the raw bytes of one US English resource, or an empty string when it is missing. The
// data has no terminator, so its length comes from SizeofResource.
std::string Resource(HMODULE module, const wchar_t* type, WORD id)
{
    HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), kEnglishUS);
    if (!found)
        return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

std::string Narrow(const std::wstring& w)
{
    // Casts each wide character to char, so the text comes through intact only when every
    // character is in the ASCII range.
    return std::string(w.begin(), w.end());
}

TEST(ServerResources, RegistryScriptsAreByteExact)
{
    ServerDll dll;
    EXPECT_EQ("HKCR\r\n{\r\n}\r\n", Resource(dll.Module(), L"REGISTRY", 101));
    const std::string clsid = Narrow(RegistryForm(CLSID_Tarvex5));
    const std::string libid = Narrow(RegistryForm(LIBID_zavtarvex5Lib));
    // The expected script is built around the GUID strings at run time, and every CR LF and tab
    // counts, so any whitespace change in the script fails here.
    EXPECT_EQ("HKCR\r\n"
              "{\r\n"
              "\tNoRemove CLSID\r\n"
              "\t{\r\n"
              "\t\tForceRemove " + clsid + " = s 'Tarvex5 Class'\r\n"
              "\t\t{\r\n"
              "\t\t\tInprocServer32 = s '%MODULE%'\r\n"
              "\t\t\t{\r\n"
              "\t\t\t\tval ThreadingModel = s 'Apartment'\r\n"
              "\t\t\t}\r\n"
              "\t\t\tTypeLib = s '" + libid + "'\r\n"
              "\t\t\tVersion = s '1.0'\r\n"
              "\t\t}\r\n"
              "\t}\r\n"
              "}\r\n",
              Resource(dll.Module(), L"REGISTRY", 106));
}

TEST(ServerResources, StringVersionAndManifest)
{
    ServerDll dll;
    wchar_t name[64] = {};
    // LoadStringW returns the length without the terminator: 10 for zavtarvex5.
    EXPECT_EQ(10, LoadStringW(dll.Module(), 100, name, 64));
    EXPECT_STREQ(L"zavtarvex5", name);

    const std::string manifest = Resource(dll.Module(), reinterpret_cast<const wchar_t*>(RT_MANIFEST), 2);
    EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\""));
    EXPECT_NE(std::string::npos, manifest.find("uiAccess=\"false\""));
    EXPECT_FALSE(Resource(dll.Module(), L"TYPELIB", 1).empty());

    const std::wstring path = DllPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // Each fixed field packs two 16-bit parts. MS 0x00050000 is 5,0 and LS 0x00010218 is 1,536,
    // which matches the FileVersion string below.
    EXPECT_EQ(0x00050000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00010218u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00050000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00010218u, fixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    struct
    {
        const wchar_t* key;
        const wchar_t* value;
    } const strings[] = {
        {L"OriginalFilename", L"zavtarvex5.dll"},      {L"InternalName", L"zavtarvex5 ActiveX DLL"},
        {L"ProductName", L"zavtarvex5 ActiveX DLL"},   {L"FileDescription", L"zavtarvex5 ActiveX DLL"},
        {L"FileVersion", L"5,0,1,536"},                {L"ProductVersion", L"5,0,1,536"},
    };
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &len)) << Narrow(s.key);
        EXPECT_STREQ(s.value, value);
    }
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // The translation holds language 0x0409 in its low word and code page 0x04B0 in its high word,
    // the same pair the 040904B0 string table key spells out.
    EXPECT_EQ(0x04B00409u, *translation);
}

} // namespace
