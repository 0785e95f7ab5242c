/*
 * Opens the file for reading, then maps all of it read-only. The handles sit in CHandle members,
 * so an early failure leaves them to be closed with the object.
 */
#include "companions/MappedFile.h"

#include "com/Result.h"

CMappedFile::~CMappedFile()
{
    if (m_pData)
        ::UnmapViewOfFile(m_pData);
}

HRESULT CMappedFile::Open(const wchar_t* path)
{
    const HANDLE file =
        ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return zav::HResultFromLastError();
    m_hFile.Reset(file);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_hFile.Get(), &size))
        return zav::HResultFromLastError();
    // An empty file cannot be mapped, so it succeeds with Data null and Size 0.
    if (size.QuadPart == 0)
        return S_OK;
    m_hMapping.Reset(::CreateFileMappingW(m_hFile.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!m_hMapping)
        return zav::HResultFromLastError();
    m_pData = static_cast<const uint8_t*>(::MapViewOfFile(m_hMapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!m_pData)
        return zav::HResultFromLastError();
    // Size is set only once the view exists.
    m_nSize = static_cast<size_t>(size.QuadPart);
    return S_OK;
}
