// Runs this program on Wine's gdi renderer, which draws DirectDraw into
// child windows and refuses video-memory surfaces. The setting is read when
// Wine's Direct3D layer loads, with this program, so the program sets it
// for its own name only (other test programs keep the default renderer)
// and, the first time, starts itself again to have it take effect.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring ProgramName()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    const size_t slash = name.find_last_of(L"\\/");
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// True when the setting was already in place when this process started.
bool EnsureGdiRenderer()
{
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + ProgramName() + L"\\Direct3D";
    wchar_t value[16] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"renderer", RRF_RT_REG_SZ, nullptr, value, &bytes) ==
            ERROR_SUCCESS &&
        std::wstring(value) == L"gdi")
        return true;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(hKey, L"renderer", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"gdi"), 4 * sizeof(wchar_t));
        RegCloseKey(hKey);
    }
    return false;
}

int RunAgain()
{
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    std::wstring command = GetCommandLineW();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

} // namespace

int main(int argc, char** argv)
{
    if (!EnsureGdiRenderer())
        return RunAgain();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
