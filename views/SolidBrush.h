#pragma once

#include <windows.h>

// Owns one GDI solid brush; null when GDI could not make it.
class CSolidBrush
{
public:
    explicit CSolidBrush(COLORREF colour) : m_hBrush(::CreateSolidBrush(colour)) {}
    ~CSolidBrush() { Free(); }
    CSolidBrush(const CSolidBrush&) = delete;
    CSolidBrush& operator=(const CSolidBrush&) = delete;

    // Frees the brush held before making the new one.
    void Reset(COLORREF colour)
    {
        Free();
        m_hBrush = ::CreateSolidBrush(colour);
    }
    HBRUSH Get() const { return m_hBrush; }

private:
    void Free()
    {
        if (m_hBrush)
            ::DeleteObject(m_hBrush);
        m_hBrush = nullptr;
    }

    HBRUSH m_hBrush;
};
