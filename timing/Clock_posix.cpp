/*
 * Reads the steady clock, which never steps back, as fractional milliseconds.
 */
#include "Clock.h"

#include <chrono>

double NowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
