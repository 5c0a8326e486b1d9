/*
 * Provides the Win32 performance counter on top of std::chrono::steady_clock, counting
 * nanoseconds, so the reported frequency is 1000000000 ticks per second.
 */
#include "windows_api.h"

#include <chrono>

namespace {

using CounterTick = std::chrono::nanoseconds;
constexpr std::int64_t ticksPerSecond = CounterTick::period::den;

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency)
        return FALSE;
    lpFrequency->QuadPart = ticksPerSecond;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount)
        return FALSE;
    // steady_clock's epoch is unspecified, so only the difference between two counts is
    // meaningful.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    lpPerformanceCount->QuadPart = std::chrono::duration_cast<CounterTick>(sinceStart).count();
    return TRUE;
}
