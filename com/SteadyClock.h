/*
 * Measures elapsed milliseconds on the performance counter: the tick difference since the last
 * Restart is scaled by the counter frequency, which is read once at construction.
 */
#pragma once

#include <windows.h>

namespace zav {

// Milliseconds since the last Restart, on the performance counter.
class CSteadyClock
{
public:
    CSteadyClock()
    {
        ::QueryPerformanceFrequency(&m_frequency);
        Restart();
    }
    void Restart() { ::QueryPerformanceCounter(&m_start); }
    double ElapsedMs() const
    {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        // At a frequency of 10,000,000, a difference of 25,000 ticks gives 2.5 ms.
        return static_cast<double>(now.QuadPart - m_start.QuadPart) * 1000.0 /
               static_cast<double>(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency{};
    LARGE_INTEGER m_start{};
};

} // namespace zav
