/*
 * Rewrites one entry of a loaded module's import address table and puts it back on destruction.
 * The constructor walks the PE import directory and matches the DLL name without regard to case.
 * It then steps the name table and the address table together until the function name matches, and
 * saves that slot and its old value for the destructor.
 */
#pragma once

#include <windows.h>

#include <cstring>

// Points one import of a module (by default this program) at a stand-in
// while it lives, so a test can make a system call fail for the code linked
// into the program or for a DLL it loaded.
class ImportPatch
{
public:
    // Only the first matching import is patched. When none matches, m_slot stays null, Found is
    // false and nothing is written or restored.
    ImportPatch(const char* dll, const char* function, void* replacement, HMODULE module = nullptr)
    {
        auto* base = reinterpret_cast<BYTE*>(module ? module : GetModuleHandleW(nullptr));
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name; ++desc) {
            if (_stricmp(reinterpret_cast<char*>(base + desc->Name), dll) != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // Imports by ordinal carry no name to compare, so they are skipped.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) == 0) {
                    m_slot = reinterpret_cast<void**>(&slots->u1.Function);
                    m_original = *m_slot;
                    Write(replacement);
                    return;
                }
            }
        }
    }
    ~ImportPatch()
    {
        if (m_slot)
            Write(m_original);
    }
    // A copy would restore the slot a second time.
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Found() const { return m_slot != nullptr; }
    void* Original() const { return m_original; }

private:
    void Write(void* value)
    {
        DWORD old = 0;
        // The page is made writable for the store, and its old protection is put back afterwards.
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &old);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof(void*), old, &old);
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
};
