#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// A whole file mapped read-only; an empty file maps to no bytes.
class CMappedFile
{
public:
    CMappedFile() = default;
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    HRESULT Open(const wchar_t* path);

    const uint8_t* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    HANDLE m_hMapping = nullptr;
    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
};
