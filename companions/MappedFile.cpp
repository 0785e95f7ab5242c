#include "companions/MappedFile.h"

#include "com/Result.h"

CMappedFile::~CMappedFile()
{
    if (m_pData)
        ::UnmapViewOfFile(m_pData);
    if (m_hMapping)
        ::CloseHandle(m_hMapping);
    if (m_hFile != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hFile);
}

HRESULT CMappedFile::Open(const wchar_t* path)
{
    m_hFile = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return zav::HResultFromLastError();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_hFile, &size))
        return zav::HResultFromLastError();
    if (size.QuadPart == 0)
        return S_OK;
    m_hMapping = ::CreateFileMappingW(m_hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_hMapping)
        return zav::HResultFromLastError();
    m_pData = static_cast<const uint8_t*>(::MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0));
    if (!m_pData)
        return zav::HResultFromLastError();
    m_nSize = static_cast<size_t>(size.QuadPart);
    return S_OK;
}
