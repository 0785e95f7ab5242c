/*
 * Drives registration of the DLL under test in two ways: as a host would, through regsvr32 in a
 * child process, and directly through DllInstall. It then reads the registry back as text.
 * Snapshot renders a key's tree so whole registrations compare as strings against
 * ExpectedClassTree or an earlier snapshot, and KeyExists checks single keys. RegistrationTest's
 * TearDown removes the per-user registration and restores the machine-wide one after every test.
 * The failure cases patch one imported system call inside the loaded DLL so an install breaks off
 * part way.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/win/server/ServerDll.h"
#include "tests/win/support/ImportPatch.h"
#include "zavtarvex5.h"

// These tests change the machine-wide registration that the other tests and
// the main job rely on; they run alone and leave it registered.

namespace {

const std::wstring kMachineClasses = L"HKLM\\Software\\Classes\\";
const std::wstring kUserClasses = L"HKCU\\Software\\Classes\\";

HKEY Root(const std::wstring& path, std::wstring& rest)
{
    // The prefix is four letters and a backslash, so "HKLM\Software\Classes\CLSID" leaves
    // "Software\Classes\CLSID". Any prefix other than HKLM is read as HKCU.
    rest = path.substr(5);
    return path.compare(0, 4, L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool KeyExists(const std::wstring& path)
{
    std::wstring rest;
    HKEY root = Root(path, rest);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, rest.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The whole tree below a key as text: names, types and values, in order.
std::wstring Snapshot(HKEY key, const std::wstring& indent = L"")
{
    std::wstring text;
    // Values come first, then each subkey followed by its own tree, indented two more spaces. A
    // value's type is printed as its number, and only REG_SZ data is shown; any other data reads
    // as ?.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256, type = 0, size = 0;
        BYTE data[1024];
        size = sizeof(data);
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        text += indent + L"val '" + name + L"' " + std::to_wstring(type) + L" = " +
                (type == REG_SZ ? std::wstring(reinterpret_cast<wchar_t*>(data)) : L"?") + L"\n";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        RegOpenKeyExW(key, name, 0, KEY_READ, &sub);
        text += indent + L"key " + name + L"\n" + Snapshot(sub, indent + L"  ");
        RegCloseKey(sub);
    }
    return text;
}

std::wstring Snapshot(const std::wstring& path)
{
    std::wstring rest;
    HKEY root = Root(path, rest);
    HKEY key = nullptr;
    // A missing key reads as <missing>, which matches no expected tree.
    if (RegOpenKeyExW(root, rest.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"<missing>";
    std::wstring text = Snapshot(key);
    RegCloseKey(key);
    return text;
}

DWORD RunRegsvr32(const std::wstring& options)
{
    // /s keeps regsvr32 from showing a message box, and the DLL path is quoted in case it holds
    // spaces.
    std::wstring command = L"regsvr32.exe /s " + options + L" \"" + DllPath() + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command-line argument, hence the writable buffer from
    // data(). Setting the top bit on a launch failure makes it nonzero, so it never passes for
    // success.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError() | 0x80000000u;
    // After a 60-second timeout the exit code read back is STILL_ACTIVE, which is nonzero and so
    // fails too.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::wstring ClassKey(const std::wstring& classes)
{
    return classes + L"CLSID\\" + RegistryForm(CLSID_Tarvex5);
}

std::wstring TypeLibKey(const std::wstring& classes)
{
    return classes + L"TypeLib\\" + RegistryForm(LIBID_zavtarvex5Lib);
}

std::wstring InterfaceKey(const std::wstring& classes, REFIID iid)
{
    return classes + L"Interface\\" + RegistryForm(iid);
}

std::wstring ExpectedClassTree()
{
    // The DLL is loaded only to learn its full path as Windows reports it, and is freed when the
    // block ends.
    std::wstring module;
    {
        ServerDll dll;
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(dll.Module(), path, MAX_PATH);
        module = path;
    }
    // Matches Snapshot's format: type 1 is REG_SZ, values come before keys, and a subkey's values
    // are indented two spaces.
    return L"val '' 1 = Tarvex5 Class\n"
           L"key InprocServer32\n"
           L"  val '' 1 = " + module + L"\n"
           L"  val 'ThreadingModel' 1 = Apartment\n"
           L"key TypeLib\n"
           L"  val '' 1 = " + RegistryForm(LIBID_zavtarvex5Lib) + L"\n"
           L"key Version\n"
           L"  val '' 1 = 1.0\n";
}

class RegistrationTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The per-user removal's result is ignored because a test may not have registered per
        // user, but the machine-wide registration that other tests need must come back.
        RunRegsvr32(L"/u /n /i:user");
        EXPECT_EQ(0u, RunRegsvr32(L"")) << "restoring the machine-wide registration";
    }
};

TEST_F(RegistrationTest, MachineWideTwiceThenUnregistered)
{
    ASSERT_EQ(0u, RunRegsvr32(L""));
    const std::wstring first = Snapshot(ClassKey(kMachineClasses));
    EXPECT_EQ(ExpectedClassTree(), first);
    EXPECT_TRUE(KeyExists(TypeLibKey(kMachineClasses) + L"\\1.0"));

    ASSERT_EQ(0u, RunRegsvr32(L""));
    // A second registration must leave the tree identical to the first.
    EXPECT_EQ(first, Snapshot(ClassKey(kMachineClasses)));

    ASSERT_EQ(0u, RunRegsvr32(L"/u"));
    EXPECT_FALSE(KeyExists(ClassKey(kMachineClasses)));
    EXPECT_FALSE(KeyExists(TypeLibKey(kMachineClasses) + L"\\1.0"));
    // Unregistering removes only this class's keys, not the shared CLSID key above them.
    EXPECT_TRUE(KeyExists(kMachineClasses + L"CLSID"));
}

TEST_F(RegistrationTest, PerUserLeavesNothingMachineWide)
{
    ASSERT_EQ(0u, RunRegsvr32(L"/u"));
    ASSERT_FALSE(KeyExists(ClassKey(kMachineClasses)));

    // /n skips DllRegisterServer and /i:user passes "user" to DllInstall, which selects the
    // per-user registration.
    ASSERT_EQ(0u, RunRegsvr32(L"/n /i:user"));
    EXPECT_EQ(ExpectedClassTree(), Snapshot(ClassKey(kUserClasses)));
    EXPECT_TRUE(KeyExists(TypeLibKey(kUserClasses) + L"\\1.0"));
    EXPECT_FALSE(KeyExists(ClassKey(kMachineClasses)));
    EXPECT_FALSE(KeyExists(TypeLibKey(kMachineClasses)));

    ASSERT_EQ(0u, RunRegsvr32(L"/u /n /i:user"));
    EXPECT_FALSE(KeyExists(ClassKey(kUserClasses)));
    EXPECT_FALSE(KeyExists(TypeLibKey(kUserClasses) + L"\\1.0"));
    EXPECT_FALSE(KeyExists(ClassKey(kMachineClasses)));
}

struct InstallCase
{
    const char* name;
    const wchar_t* cmdLine;
    bool perUser;
};

class InstallTest : public RegistrationTest, public ::testing::WithParamInterface<InstallCase>
{
};

// "user" is compared over the whole string, ignoring case.
TEST_P(InstallTest, CommandLineSelectsPerUser)
{
    ASSERT_EQ(0u, RunRegsvr32(L"/u"));
    const InstallCase& c = GetParam();
    {
        ServerDll dll;
        // Install(TRUE) registers under HKCU only for USER or User, while users and null go
        // machine-wide; Install(FALSE) with the same command line removes it.
        ASSERT_EQ(S_OK, dll.Install(TRUE, c.cmdLine));
        EXPECT_EQ(c.perUser, KeyExists(ClassKey(kUserClasses)));
        EXPECT_EQ(!c.perUser, KeyExists(ClassKey(kMachineClasses)));
        ASSERT_EQ(S_OK, dll.Install(FALSE, c.cmdLine));
        EXPECT_FALSE(KeyExists(ClassKey(kUserClasses)));
        EXPECT_FALSE(KeyExists(ClassKey(kMachineClasses)));
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, InstallTest,
                         ::testing::Values(InstallCase{"Upper", L"USER", true}, InstallCase{"Capital", L"User", true},
                                           InstallCase{"Longer", L"users", false},
                                           InstallCase{"Null", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stand-ins for calls that only registration makes, so the roll-back's own
// calls still reach the system.
void* g_original = nullptr; // the patched function, for a stand-in that calls it

// Has RegSetValueExW's signature and refuses every write, which the DLL must report as
// HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT).
LONG WINAPI RefusedSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_WRITE_PROTECT; }

// Writes the library's keys and then fails, as a registration that breaks
// off part way.
HRESULT WINAPI RegisteredThenFailed(ITypeLib* typeLib, OLECHAR* path, OLECHAR* helpDir)
{
    const HRESULT hr =
        reinterpret_cast<HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*)>(g_original)(typeLib, path, helpDir);
    // A failure of the real call is passed on unchanged. On success the keys really are written,
    // so the roll-back must remove keys that exist.
    return FAILED(hr) ? hr : TYPE_E_REGISTRYACCESS;
}

struct FailedStep
{
    const char* name;
    const char* dll;
    const char* function;
    void* standIn;
    HRESULT failure;
};

void PrintTo(const FailedStep& step, std::ostream* os) { *os << step.function; }

class FailedInstallTest : public RegistrationTest, public ::testing::WithParamInterface<FailedStep>
{};

// The failing step's result comes back, and the roll-back leaves nothing
// registered for the user and the machine-wide registration as it was.
TEST_P(FailedInstallTest, ReturnsTheFailureAndLeavesNothingRegistered)
{
    const FailedStep& step = GetParam();
    const std::wstring userKeys[] = {ClassKey(kUserClasses), TypeLibKey(kUserClasses),
                                     InterfaceKey(kUserClasses, DIID__ITarvex5Events)};
    for (const std::wstring& key : userKeys)
        ASSERT_FALSE(KeyExists(key));
    // The machine-wide tree is recorded first so the test can show the roll-back leaves it as it
    // was.
    const std::wstring machineWide = Snapshot(ClassKey(kMachineClasses));
    {
        ServerDll dll;
        // patch is declared after dll, so it is destroyed first and ends before the DLL is freed.
        ImportPatch patch(step.dll, step.function, step.standIn, dll.Module());
        ASSERT_TRUE(patch.Found());
        // The original is stored before Install so RegisteredThenFailed can reach the real
        // RegisterTypeLibForUser.
        g_original = patch.Original();
        EXPECT_EQ(step.failure, dll.Install(TRUE, L"user"));
    }
    for (const std::wstring& key : userKeys)
        EXPECT_FALSE(KeyExists(key)) << std::string(key.begin(), key.end());
    EXPECT_EQ(machineWide, Snapshot(ClassKey(kMachineClasses)));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedInstallTest,
    ::testing::Values(FailedStep{"ClassValue", "advapi32.dll", "RegSetValueExW",
                                 reinterpret_cast<void*>(&RefusedSetValue), HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)},
                      FailedStep{"TypeLibrary", "oleaut32.dll", "RegisterTypeLibForUser",
                                 reinterpret_cast<void*>(&RegisteredThenFailed), TYPE_E_REGISTRYACCESS}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
