/*
 * Checks the platform's performance counter: every call reports a fixed frequency of one billion
 * ticks per second, successive reads never decrease, the counter advances at least as fast as that
 * frequency claims across a sleep, and null output pointers make both calls return FALSE.
 */
#include "windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;

TEST(PerformanceCounterTest, FrequencyIsFixedNanoseconds)
{
    LARGE_INTEGER first{}, second{};
    EXPECT_EQ(QueryPerformanceFrequency(&first), TRUE);
    EXPECT_EQ(QueryPerformanceFrequency(&second), TRUE);
    EXPECT_EQ(first.QuadPart, nanosecondsPerSecond);
    EXPECT_EQ(second.QuadPart, first.QuadPart);
}

TEST(PerformanceCounterTest, NeverGoesBackOverManyReads)
{
    constexpr int reads = 100000;
    LARGE_INTEGER previous{};
    ASSERT_EQ(QueryPerformanceCounter(&previous), TRUE);
    for (int i = 0; i < reads; ++i) {
        LARGE_INTEGER now{};
        ASSERT_EQ(QueryPerformanceCounter(&now), TRUE);
        ASSERT_GE(now.QuadPart, previous.QuadPart) << "read " << i;
        previous = now;
    }
}

// Checks the rate against the frequency with a lower bound only, so a slow
// machine cannot fail it.
TEST(PerformanceCounterTest, AdvancesAtLeastAsFastAsFrequencySays)
{
    constexpr auto pause = std::chrono::milliseconds(20);
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::this_thread::sleep_for(pause);
    QueryPerformanceCounter(&end);
    // With a 1e9 frequency and a 20 ms pause the bound is 1e9 / 1000 * 20 = 20,000,000 ticks;
    // dividing before multiplying keeps the product small, and the sleep can only make the real
    // gap longer.
    EXPECT_GE(end.QuadPart - start.QuadPart, frequency.QuadPart / 1000 * pause.count());
}

TEST(PerformanceCounterTest, NullArgumentFails)
{
    EXPECT_EQ(QueryPerformanceFrequency(nullptr), FALSE);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
}

}  // namespace
