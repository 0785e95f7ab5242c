#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "com/Event.h"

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
    zav::CHandle m_hFile;
    zav::CHandle m_hMapping;
    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
};
