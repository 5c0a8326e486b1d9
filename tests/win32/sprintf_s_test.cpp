/*
 * Tests sprintf_s with buffers followed by guard bytes. A formatted "FPS: %.1lf" text must either
 * be written whole, with its length returned, or fail with -1 and an empty string when it does not
 * fit. Invalid arguments must also give -1. Every case checks that no byte past the declared size
 * was written.
 */
#include "windows_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

constexpr char guard = '\x5a';
constexpr std::size_t guardBytes = 8;
constexpr std::size_t fpsBufferSize = 20;

// A buffer followed by guard bytes that no call may touch.
struct GuardedBuffer {
    // The whole array, guard bytes included, is filled with the guard, so guardIntact can test the
    // bytes from size to size + guardBytes; size must stay at most 64 to keep those bytes inside
    // the array.
    explicit GuardedBuffer(std::size_t size) : size(size) { std::memset(bytes, guard, sizeof bytes); }
    bool guardIntact() const
    {
        for (std::size_t i = size; i < size + guardBytes; ++i)
            if (bytes[i] != guard)
                return false;
        return true;
    }
    std::size_t size;
    char bytes[64 + guardBytes];
};

struct FormatCase {
    const char* label;
    std::size_t size;
    double value;
    const char* expected;  // "" when the text must not fit
    friend std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.label; }
};

class SprintfSFpsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SprintfSFpsTest, WritesWholeTextOrNothing)
{
    const FormatCase& c = GetParam();
    GuardedBuffer buffer(c.size);

    const int result = sprintf_s(buffer.bytes, c.size, "FPS: %.1lf", c.value);

    EXPECT_STREQ(buffer.bytes, c.expected);
    // An empty expected text means the call must fail: 1e12 gives the 20-character "FPS:
    // 1000000000000.0", which needs 21 bytes with its terminator in a 20-byte buffer, so -1 is
    // expected.
    EXPECT_EQ(result, *c.expected ? static_cast<int>(std::strlen(c.expected)) : -1);
    EXPECT_TRUE(buffer.guardIntact());
}

INSTANTIATE_TEST_SUITE_P(Bounds, SprintfSFpsTest,
    ::testing::Values(
        FormatCase{"Typical", fpsBufferSize, 23.456, "FPS: 23.5"},
        FormatCase{"CounterFrequency", fpsBufferSize, 1e9, "FPS: 1000000000.0"},
        FormatCase{"NineteenCharsFitExactly", fpsBufferSize, 1e11, "FPS: 100000000000.0"},
        FormatCase{"TwentyCharsTooLong", fpsBufferSize, 1e12, ""},
        FormatCase{"FarTooLong", fpsBufferSize, 1e300, ""},
        FormatCase{"ExactFitSmallBuffer", 10, 23.456, "FPS: 23.5"},
        FormatCase{"OneShortSmallBuffer", 9, 23.456, ""},
        FormatCase{"OneByteBuffer", 1, 0.0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SprintfSTest, InvalidArgumentsGiveMinusOne)
{
    GuardedBuffer buffer(fpsBufferSize);
    const char* noFormat = nullptr;  // through a variable: the compiler checks literals

    EXPECT_EQ(sprintf_s(buffer.bytes, fpsBufferSize, noFormat), -1);
    EXPECT_EQ(buffer.bytes[0], '\0');
    EXPECT_TRUE(buffer.guardIntact());

    EXPECT_EQ(sprintf_s(nullptr, fpsBufferSize, "FPS"), -1);

    // Set back to the guard so the check below shows that a zero size leaves even the first byte
    // unwritten.
    buffer.bytes[0] = guard;
    EXPECT_EQ(sprintf_s(buffer.bytes, 0, "FPS"), -1);
    EXPECT_EQ(buffer.bytes[0], guard);
}

}  // namespace
