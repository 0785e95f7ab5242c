/*
 * Tests CRegistrar, which registers and unregisters from script text given as a string or as a
 * REGISTRY resource in the test binary. The fixture points the classes, user and machine roots at
 * private keys under the real user key, so every script writes into a throwaway tree. The tests
 * then read the result back through small helpers that return raw values, strings, key existence
 * and child counts. Parameterized suites cover the encoding of each value type and a list of
 * faulty scripts, each of which must fail with DISP_E_EXCEPTION and leave the registry as it was.
 */
#include "com/Registrar.h"

#include "tests/win/registrar/registrar_tests_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using zav::CRegistrar;

// These paths are relative to a classes root: kClassKey goes under HKEY_CLASSES_ROOT, and
// kUserClassKey is the same path under the user key's Software\Classes.
const std::wstring kClsid = ZAV_TEST_CLSID;
const std::wstring kLibId = ZAV_TEST_LIBID;
const std::wstring kClassKey = L"CLSID\\" + kClsid;
// Where per-user registration stores the class key.
const std::wstring kUserClassKey = L"Software\\Classes\\" + kClassKey;
// A neighbour of the class under CLSID that unregistering must leave alone.
const std::wstring kNeighbourKey = L"CLSID\\{2AE876AA-1F51-4459-BBF8-AA24AEF75FF6}";
// The script tests write here; since HKEY_CURRENT_USER is redirected, this key lands inside the
// private user root, not the real one.
constexpr wchar_t kScratch[] = L"Software\\ZavRegistrarTest";

// The raw registry type and bytes of one value, compared byte for byte by the value tests.
struct CValue
{
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

// Queries twice: first with a null buffer to learn the size, then into a buffer of that size.
// Returns nullopt when the key will not open or either query fails; a null name reads the key's
// default value.
std::optional<CValue> ReadValue(HKEY root, const std::wstring& path, const wchar_t* name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    CValue value;
    DWORD size = 0;
    LONG err = ::RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    if (err == ERROR_SUCCESS) {
        value.bytes.resize(size);
        err = ::RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    }
    ::RegCloseKey(key);
    if (err != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Only REG_SZ data with an even byte count is accepted. One trailing NUL is dropped, so the 6
// bytes of L"hi" plus terminator come back as L"hi", and data stored without a terminator comes
// back whole.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr)
{
    const auto value = ReadValue(root, path, name);
    if (!value || value->type != REG_SZ || value->bytes.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()), value->bytes.size() / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Subkeys and values directly under a key, or -1 each when it is missing.
std::pair<int, int> CountChildren(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {-1, -1};
    DWORD subkeys = 0;
    DWORD values = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
    ::RegCloseKey(key);
    return {static_cast<int>(subkeys), static_cast<int>(values)};
}

// RegCreateKeyExW also creates any missing parents, so one call can build a path such as
// scratch\Kept\Extra. The size written includes the terminator, (n + 1) * 2 bytes, and a null name
// sets the default value. The ASSERT ends only this helper on failure, not the calling test.
void CreateKeyWithValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                               nullptr));
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

// The executable's own module, so the IDR_TEST_* resources are looked up in the test binary.
HMODULE Self() { return ::GetModuleHandleW(nullptr); }

// Each test gets empty classes, user and machine roots of its own: the
// predefined keys are pointed at private keys for the test's life, so tests
// running side by side, and the servers registered in the same prefix, never
// see each other's keys.
class RegistrarTest : public ::testing::Test
{
protected:
    // All three private keys are created before any override, because the creation paths are
    // opened under HKEY_CURRENT_USER: once the user root is redirected, a later create would land
    // inside the private User key instead.
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_privatePath.c_str()); // left by a crashed run
        for (auto& root : m_roots) {
            const std::wstring path = m_privatePath + L"\\" + root.name;
            ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                                       KEY_ALL_ACCESS, nullptr, &root.privateKey, nullptr));
        }
        for (auto& root : m_roots)
            ASSERT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(root.predefined, root.privateKey));
    }

    // The overrides are undone first, passing null, so that the final RegDeleteTreeW reaches the
    // real user key and removes the whole private tree.
    void TearDown() override
    {
        for (auto& root : m_roots) {
            ::RegOverridePredefKey(root.predefined, nullptr);
            if (root.privateKey)
                ::RegCloseKey(root.privateKey);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_privatePath.c_str());
    }

    // The class script as the server carries it, with a module path that
    // holds a blank, a quote and a percent sign.
    HRESULT RunClassScript(bool doRegister, bool perUser = false)
    {
        // A fresh registrar on each call, so no replacement or per-user setting carries over
        // between runs.
        CRegistrar registrar;
        registrar.SetPerUser(perUser);
        EXPECT_EQ(S_OK, registrar.AddReplacement(L"MODULE", kModule));
        return doRegister ? registrar.ResourceRegister(Self(), IDR_TEST_CLASS_SCRIPT, L"REGISTRY")
                          : registrar.ResourceUnregister(Self(), IDR_TEST_CLASS_SCRIPT, L"REGISTRY");
    }

    // What the class script must leave under the given classes key.
    static void ExpectClassKey(HKEY root, const std::wstring& classKey)
    {
        // Besides the named values, the counts are exact: three subkeys (InprocServer32, TypeLib,
        // Version) and one default value on the class key, and no subkeys with two values (default
        // and ThreadingModel) under InprocServer32. Any leftover key or value shows up as a wrong
        // count.
        EXPECT_EQ(L"Tarvex5 Class", ReadString(root, classKey));
        EXPECT_EQ(kModule, ReadString(root, classKey + L"\\InprocServer32"));
        EXPECT_EQ(L"Apartment", ReadString(root, classKey + L"\\InprocServer32", L"ThreadingModel"));
        EXPECT_EQ(kLibId, ReadString(root, classKey + L"\\TypeLib"));
        EXPECT_EQ(L"1.0", ReadString(root, classKey + L"\\Version"));
        EXPECT_EQ(std::make_pair(3, 1), CountChildren(root, classKey));
        EXPECT_EQ(std::make_pair(0, 2), CountChildren(root, classKey + L"\\InprocServer32"));
    }

    // The blank, the quote and the percent sign check that replacement text is inserted as it
    // stands and is not parsed again as script.
    static constexpr const wchar_t* kModule = L"C:\\Program Files\\it's 100%\\zavtarvex5.dll";

private:
    // privateKey stays null until SetUp creates the key, so TearDown closes only the handles that
    // were opened.
    struct CPrivateRoot
    {
        HKEY predefined;
        const wchar_t* name;
        HKEY privateKey = nullptr;
    };
    // One key per process, with no parent shared between processes: deleting
    // a shared parent races with another process creating below it.
    const std::wstring m_privatePath =
        L"Software\\ZavRegistrarTestRoots-" + std::to_wstring(::GetCurrentProcessId());
    // Each entry maps a predefined root to a subkey name under m_privatePath.
    CPrivateRoot m_roots[3] = {{HKEY_CLASSES_ROOT, L"Classes"},
                               {HKEY_CURRENT_USER, L"User"},
                               {HKEY_LOCAL_MACHINE, L"Machine"}};
};

TEST_F(RegistrarTest, ClassScriptRegistersTheClassKey)
{
    ASSERT_EQ(S_OK, RunClassScript(true));
    ExpectClassKey(HKEY_CLASSES_ROOT, kClassKey);
}

// A stale subkey and a stale value are added between the two runs; the second run must drop both,
// and the stale value shows up as an extra value in ExpectClassKey's counts.
TEST_F(RegistrarTest, RegisteringTwiceReplacesTheClassKey)
{
    ASSERT_EQ(S_OK, RunClassScript(true));
    CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Stale", nullptr, L"old");
    CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey, L"StaleValue", L"old");
    ASSERT_EQ(S_OK, RunClassScript(true));
    ExpectClassKey(HKEY_CLASSES_ROOT, kClassKey);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Stale"));
}

// The neighbour is created before registering, so unregistering is checked to remove only this
// class's key, leaving its neighbour and the shared CLSID parent in place.
TEST_F(RegistrarTest, UnregisterRemovesTheClassKeyOnly)
{
    CreateKeyWithValue(HKEY_CLASSES_ROOT, kNeighbourKey, nullptr, L"neighbour");
    ASSERT_EQ(S_OK, RunClassScript(true));
    ASSERT_EQ(S_OK, RunClassScript(false));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_EQ(L"neighbour", ReadString(HKEY_CLASSES_ROOT, kNeighbourKey));
    // Nothing left to remove is not a failure.
    EXPECT_EQ(S_OK, RunClassScript(false));
}

// Wine's classes root does not show the user's classes, so the user's keys
// are read where they are stored.
TEST_F(RegistrarTest, PerUserGoesUnderTheUsersClasses)
{
    // In per-user mode the class key lands under the user's Software\Classes, and the classes root
    // gains nothing at all: no subkeys and no values.
    ASSERT_EQ(S_OK, RunClassScript(true, true));
    ExpectClassKey(HKEY_CURRENT_USER, kUserClassKey);
    EXPECT_EQ(std::make_pair(0, 0), CountChildren(HKEY_CLASSES_ROOT, L""));

    ASSERT_EQ(S_OK, RunClassScript(false, true));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID"));
}

// A script that names HKCU directly is written there unchanged in per-user mode.
TEST_F(RegistrarTest, PerUserLeavesOtherRootsInPlace)
{
    CRegistrar registrar;
    registrar.SetPerUser(true);
    ASSERT_EQ(S_OK, registrar.StringRegister(L"HKCU { NoRemove Software { ZavRegistrarTest = s 'here' } }"));
    EXPECT_EQ(L"here", ReadString(HKEY_CURRENT_USER, kScratch));
}

// Both modes run the resource script and an empty string script; afterwards neither the classes
// root nor the user's Software key holds anything.
TEST_F(RegistrarTest, EmptyClassesBlockWritesAndRemovesNothing)
{
    for (const bool perUser : {false, true}) {
        CRegistrar registrar;
        registrar.SetPerUser(perUser);
        EXPECT_EQ(S_OK, registrar.ResourceRegister(Self(), IDR_TEST_APPID_SCRIPT, L"REGISTRY"));
        EXPECT_EQ(S_OK, registrar.ResourceUnregister(Self(), IDR_TEST_APPID_SCRIPT, L"REGISTRY"));
        EXPECT_EQ(S_OK, registrar.StringRegister(L""));
    }
    EXPECT_EQ(std::make_pair(0, 0), CountChildren(HKEY_CLASSES_ROOT, L""));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software"));
}

// An unknown resource id maps to ERROR_RESOURCE_NAME_NOT_FOUND, an unknown resource type to
// ERROR_RESOURCE_TYPE_NOT_FOUND, and a null type to E_INVALIDARG.
TEST_F(RegistrarTest, MissingResourceFails)
{
    CRegistrar registrar;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND),
              registrar.ResourceRegister(Self(), 999, L"REGISTRY"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND),
              registrar.ResourceRegister(Self(), IDR_TEST_CLASS_SCRIPT, L"NOSUCHTYPE"));
    EXPECT_EQ(E_INVALIDARG, registrar.ResourceRegister(Self(), IDR_TEST_CLASS_SCRIPT, nullptr));
}

// Replacement names are refused when empty or when they hold a percent sign, as well as when
// either argument is null.
TEST_F(RegistrarTest, NullArgumentsAreRefused)
{
    CRegistrar registrar;
    EXPECT_EQ(E_INVALIDARG, registrar.StringRegister(nullptr));
    EXPECT_EQ(E_INVALIDARG, registrar.StringUnregister(nullptr));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(nullptr, L"x"));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(L"NAME", nullptr));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(L"", L"x"));
    EXPECT_EQ(E_INVALIDARG, registrar.AddReplacement(L"A%B", L"x"));
}

// Flags: ForceRemove empties the key, Delete removes one when registering,
// NoRemove keeps a key when unregistering but loses its script values.
TEST_F(RegistrarTest, KeyFlagsOnRegisterAndUnregister)
{
    // The pre-existing keys give each flag something to act on: Extra must survive under Kept, Old
    // must be emptied out of Forced, and Below must vanish with Gone. The keywords are written in
    // mixed case with CR LF and tabs, so the parser must accept any case and whitespace.
    const std::wstring scratch = kScratch;
    CreateKeyWithValue(HKEY_CURRENT_USER, scratch + L"\\Kept\\Extra", nullptr, L"extra");
    CreateKeyWithValue(HKEY_CURRENT_USER, scratch + L"\\Forced\\Old", nullptr, L"old");
    CreateKeyWithValue(HKEY_CURRENT_USER, scratch + L"\\Gone\\Below", nullptr, L"below");
    const wchar_t* script = L"hkey_current_user\r\n{\r\n"
                            L"\tnoremove Software { NoRemove ZavRegistrarTest {\r\n"
                            L"\t\tnoREMOVE Kept = s 'kept' { val Note = s 'n' Plain = s 'p' }\r\n"
                            L"\t\tFORCEREMOVE Forced { New }\r\n"
                            L"\t\tdelete Gone\r\n"
                            L"\t\tdelete NeverThere\r\n"
                            L"\t} }\r\n}";
    // After registering, Kept holds the value Note given with val, and a subkey Plain written
    // without val, whose default value is 'p'; Forced holds only New, and deleting the missing
    // NeverThere is no error.
    CRegistrar registrar;
    ASSERT_EQ(S_OK, registrar.StringRegister(script));
    EXPECT_EQ(L"kept", ReadString(HKEY_CURRENT_USER, scratch + L"\\Kept"));
    EXPECT_EQ(L"n", ReadString(HKEY_CURRENT_USER, scratch + L"\\Kept", L"Note"));
    EXPECT_EQ(L"p", ReadString(HKEY_CURRENT_USER, scratch + L"\\Kept\\Plain"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Kept\\Extra"));
    EXPECT_EQ(std::make_pair(1, 0), CountChildren(HKEY_CURRENT_USER, scratch + L"\\Forced"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Forced\\New"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Gone"));

    // Gone is recreated to show that Delete acts only when registering. Unregistering keeps Kept
    // but removes its script value and subkey (Extra stays), removes Forced whole, and leaves Gone
    // alone; a second unregister with everything already gone still succeeds.
    CreateKeyWithValue(HKEY_CURRENT_USER, scratch + L"\\Gone", nullptr, L"back");
    ASSERT_EQ(S_OK, registrar.StringUnregister(script));
    EXPECT_EQ(L"kept", ReadString(HKEY_CURRENT_USER, scratch + L"\\Kept"));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, scratch + L"\\Kept", L"Note"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Kept\\Plain"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Kept\\Extra"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch + L"\\Forced"));
    EXPECT_EQ(L"back", ReadString(HKEY_CURRENT_USER, scratch + L"\\Gone"));
    EXPECT_EQ(S_OK, registrar.StringUnregister(script));
}

// One value written by `Probe = <spec>` under the scratch key.
struct ValueCase
{
    const char* label;
    const wchar_t* spec;
    DWORD type;
    std::vector<BYTE> bytes;
};

// Bytes of the text plus its terminator: L"hi" gives 6 bytes and L"" gives 2, which is what a
// REG_SZ write with terminator stores.
std::vector<BYTE> Utf16(const std::wstring& text)
{
    const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
    return {p, p + (text.size() + 1) * sizeof(wchar_t)};
}

class RegistrarValueTest : public RegistrarTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(RegistrarValueTest, WritesTheValue)
{
    const ValueCase& c = GetParam();
    CRegistrar registrar;
    // NAME replaces the Name entry because names ignore case. The doubled percent in the first
    // value never matters, since that value is overwritten; the case ReplacementTakenLiterally
    // expects a%b'c inserted as it stands.
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"Name", L"it's 50%% 'done'"));
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"NAME", L"a%b'c")); // replaces, names ignore case
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"Empty", L""));
    // ForceRemove empties the scratch key, so the Probe value is the only one written by this
    // case.
    const std::wstring script = std::wstring(L"HKCU { NoRemove Software { ForceRemove ZavRegistrarTest {\n"
                                             L"  val Probe = ") +
                                c.spec + L"\n} } }";
    ASSERT_EQ(S_OK, registrar.StringRegister(script.c_str()));
    const auto value = ReadValue(HKEY_CURRENT_USER, kScratch, L"Probe");
    ASSERT_TRUE(value);
    EXPECT_EQ(c.type, value->type);
    EXPECT_EQ(c.bytes, value->bytes);
}

// The DWORD cases are little-endian: 4294967295 is the largest DWORD and gives four 0xFF bytes,
// and 0x1A2b gives 2B 1A 00 00. Binary text is read as pairs of hex digits in either case, so
// '00fF10' gives three bytes and '' gives none.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistrarValueTest,
    ::testing::Values(ValueCase{"Plain", L"s 'hello world'", REG_SZ, Utf16(L"hello world")},
                      ValueCase{"EmptyString", L"s ''", REG_SZ, Utf16(L"")},
                      ValueCase{"DoubledQuote", L"s 'it''s'", REG_SZ, Utf16(L"it's")},
                      ValueCase{"OnlyAQuote", L"s ''''", REG_SZ, Utf16(L"'")},
                      ValueCase{"DoubledPercent", L"s '100%% sure'", REG_SZ, Utf16(L"100% sure")},
                      ValueCase{"ReplacementTakenLiterally", L"S '<%name%>'", REG_SZ, Utf16(L"<a%b'c>")},
                      ValueCase{"EmptyReplacement", L"s 'x%Empty%y'", REG_SZ, Utf16(L"xy")},
                      ValueCase{"Tab", L"s 'a\tb'", REG_SZ, Utf16(L"a\tb")},
                      ValueCase{"Decimal", L"d '4294967295'", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
                      ValueCase{"Hex", L"D '0x1A2b'", REG_DWORD, {0x2B, 0x1A, 0, 0}},
                      ValueCase{"BareDword", L"d 7", REG_DWORD, {7, 0, 0, 0}},
                      ValueCase{"Binary", L"b '00fF10'", REG_BINARY, {0x00, 0xFF, 0x10}},
                      ValueCase{"EmptyBinary", L"b ''", REG_BINARY, {}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.label; });

// The %key% replacement names a key containing a blank, and %% inside the quoted name becomes a
// single %, giving the path Two Words\x%.
TEST_F(RegistrarTest, ReplacementsNameKeys)
{
    CRegistrar registrar;
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"KEY", L"Two Words"));
    ASSERT_EQ(S_OK, registrar.StringRegister(
                        L"HKCU { NoRemove Software { ForceRemove ZavRegistrarTest { %key% { 'x%%' } } } }"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::wstring(kScratch) + L"\\Two Words\\x%"));
}

// A faulty script must change nothing, whether registering or not: the
// scratch key is written by the script's first, valid part.
struct FaultCase
{
    const char* label;
    const wchar_t* tail;
};

class RegistrarFaultTest : public RegistrarTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(RegistrarFaultTest, FailsAndChangesNothing)
{
    // The first line is a valid script that would write the scratch key. Since registering fails
    // and leaves no scratch key, the whole script is checked before anything is written.
    const std::wstring script =
        std::wstring(L"HKCU { NoRemove Software { ZavRegistrarTest = s 'written' } }\r\n") + GetParam().tail;
    CRegistrar registrar;
    ASSERT_EQ(S_OK, registrar.AddReplacement(L"KNOWN", L"k"));
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(script.c_str()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch));

    // For unregistering, the scratch key exists beforehand with a known value, which must still be
    // there after the failure.
    CreateKeyWithValue(HKEY_CURRENT_USER, kScratch, nullptr, L"before");
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringUnregister(script.c_str()));
    EXPECT_EQ(L"before", ReadString(HKEY_CURRENT_USER, kScratch));
}

// DwordTooLarge and HexTooLarge are both 2^32, one past the largest DWORD; OddBinary has three hex
// digits, one short of a whole byte, and NestedPath refuses a backslash inside a single name.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RegistrarFaultTest,
    ::testing::Values(FaultCase{"UnknownReplacement", L"HKCU { Key = s '%UNKNOWN%' }"},
                      FaultCase{"UnknownReplacementInName", L"HKCU { %UNKNOWN% }"},
                      FaultCase{"UnclosedPercent", L"HKCU { Key = s '%KNOWN' }"},
                      FaultCase{"UnclosedBlock", L"HKCU { Key { }"},
                      FaultCase{"UnclosedQuote", L"HKCU { Key = s 'text }"},
                      FaultCase{"TextAfterQuote", L"HKCU { Key = s 'a'b }"},
                      FaultCase{"QuoteInsideName", L"HKCU { Ke'y }"},
                      FaultCase{"UnknownRoot", L"HKXX { }"},
                      FaultCase{"RootWithoutBlock", L"HKCU Key"},
                      FaultCase{"StrayClose", L"}"},
                      FaultCase{"UnknownType", L"HKCU { Key = m 'a' }"},
                      FaultCase{"MissingValue", L"HKCU { Key = s }"},
                      FaultCase{"ValWithoutEquals", L"HKCU { val Name s 'a' }"},
                      FaultCase{"NotADword", L"HKCU { Key = d '12x' }"},
                      FaultCase{"DwordTooLarge", L"HKCU { Key = d '4294967296' }"},
                      FaultCase{"HexTooLarge", L"HKCU { Key = d '0x100000000' }"},
                      FaultCase{"EmptyDword", L"HKCU { Key = d '' }"},
                      FaultCase{"OddBinary", L"HKCU { Key = b 'abc' }"},
                      FaultCase{"NotBinary", L"HKCU { Key = b 'zz' }"},
                      FaultCase{"NestedPath", L"HKCU { 'A\\B' }"},
                      FaultCase{"EmptyName", L"HKCU { '' }"},
                      FaultCase{"TwoFlags", L"HKCU { NoRemove ForceRemove Key }"},
                      FaultCase{"DeleteWithBody", L"HKCU { Delete Key { } }"},
                      FaultCase{"DeleteWithValue", L"HKCU { Delete Key = s 'a' }"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// Ten thousand nested blocks whose braces all balance, so the refusal comes from depth alone; the
// script must fail with DISP_E_EXCEPTION and write nothing, not even the scratch key its first
// level names.
TEST_F(RegistrarTest, DeepNestingFailsCleanly)
{
    std::wstring script = L"HKCU { NoRemove Software { ZavRegistrarTest ";
    for (int i = 0; i < 10000; ++i)
        script += L"{ K ";
    for (int i = 0; i < 10000; ++i)
        script += L"} ";
    script += L"} } }";
    CRegistrar registrar;
    EXPECT_EQ(DISP_E_EXCEPTION, registrar.StringRegister(script.c_str()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch));
}

} // namespace
