/*
 * Turns performance counter ticks into milliseconds.
 */
#include "Clock.h"

#include <windows.h>

double NowMs()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // 25,000 ticks at 10,000,000 a second give 2.5.
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
