/*
 * Tests GetCurrentDirectoryA and SetCurrentDirectoryA from windows_api.h against the POSIX working
 * directory. Each case runs inside a fresh temporary folder whose name carries 40 x characters.
 * Its resolved path is kept in directory and the old one in previous, so lengths and contents can
 * be checked exactly. The buffer cases check that the copy happens only when the path and its NUL
 * fit, and that a failed call reports length + 1 and writes nothing. Other cases cover zero size,
 * a removed directory and invalid targets.
 */
#include "windows_api.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr char fill = '#';

// Runs each case from a temporary folder with a long name, so the lengths
// around the buffer limit are known; the old working directory comes back.
class CurrentDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getcwd with a null buffer allocates the string, which must be released with free.
        char* old = getcwd(nullptr, 0);
        ASSERT_NE(old, nullptr);
        previous = old;
        std::free(old);
        std::string pattern = ::testing::TempDir() + "/win32_cwd_" + std::string(40, 'x') + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        ASSERT_EQ(chdir(directory.c_str()), 0);
        char* resolved = getcwd(nullptr, 0);  // TempDir may pass through a link
        // Comparisons use the resolved path because that is what getcwd, and so the API under
        // test, reports.
        directory = resolved;
        std::free(resolved);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(previous.c_str()), 0);
        // The result is not checked, because RemovedDirectoryGivesZero has already removed the
        // folder.
        rmdir(directory.c_str());
    }
    // The length excludes the terminating NUL.
    DWORD length() const { return static_cast<DWORD>(directory.size()); }

    std::string previous;
    std::string directory;
};

struct BufferCase {
    const char* label;
    int sizeOffset;  // buffer size relative to the directory's length
    bool fits;
    friend std::ostream& operator<<(std::ostream& out, const BufferCase& c) { return out << c.label; }
};

class CurrentDirectoryBufferTest : public CurrentDirectoryTest,
                                   public ::testing::WithParamInterface<BufferCase> {};

TEST_P(CurrentDirectoryBufferTest, CopiesOnlyWhenDirectoryAndNulFit)
{
    const DWORD size = length() + GetParam().sizeOffset;
    // Eight bytes beyond the directory's length, all prefilled, so any write past the NUL or on
    // failure shows.
    std::vector<char> buffer(length() + 8, fill);

    const DWORD result = GetCurrentDirectoryA(size, buffer.data());

    if (GetParam().fits) {
        EXPECT_EQ(result, length());
        EXPECT_EQ(std::string(buffer.data()), directory);
        // Example: for a 60-character path and an exact-fit size of 61, the NUL lands at index 60
        // and index 61 must still hold the fill byte.
        EXPECT_EQ(buffer[length() + 1], fill);
    } else {
        // On failure the result is the size needed including the NUL, and the buffer must stay all
        // fill.
        EXPECT_EQ(result, length() + 1);
        EXPECT_EQ(std::string(buffer.size(), fill), std::string(buffer.begin(), buffer.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, CurrentDirectoryBufferTest,
    ::testing::Values(BufferCase{"ExactFit", 1, true},
                      BufferCase{"RoomToSpare", 7, true},
                      BufferCase{"NoRoomForNul", 0, false},
                      BufferCase{"OneMoreShort", -1, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CurrentDirectoryTest, ZeroLengthOrNoBufferReportsTheLengthNeeded)
{
    char untouched = fill;
    // With size 0 the call reports the size needed and must not write through a valid pointer.
    EXPECT_EQ(GetCurrentDirectoryA(0, &untouched), length() + 1);
    EXPECT_EQ(untouched, fill);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length() + 1);
}

TEST_F(CurrentDirectoryTest, RemovedDirectoryGivesZero)
{
    // Removing the current directory makes the lookup fail; 512 bytes is ample, so the zero cannot
    // come from the size.
    ASSERT_EQ(rmdir(directory.c_str()), 0);
    char buffer[512];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
}

TEST_F(CurrentDirectoryTest, SetChangesDirectoryAndBack)
{
    // Leaving the folder first gives SetCurrentDirectoryA a real change to make.
    ASSERT_EQ(chdir(previous.c_str()), 0);

    EXPECT_EQ(SetCurrentDirectoryA(directory.c_str()), TRUE);
    char buffer[512];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), length());
    EXPECT_EQ(std::string(buffer), directory);

    EXPECT_EQ(SetCurrentDirectoryA(previous.c_str()), TRUE);
    ASSERT_GT(GetCurrentDirectoryA(sizeof buffer, buffer), 0u);
    EXPECT_EQ(std::string(buffer), previous);
}

class SetCurrentDirectoryFailureTest : public CurrentDirectoryTest,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(SetCurrentDirectoryFailureTest, FailsAndStaysPut)
{
    // Null, empty, relative and absolute missing paths must all return FALSE and leave the working
    // directory where it was.
    EXPECT_EQ(SetCurrentDirectoryA(GetParam()), FALSE);
    char buffer[512];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), length());
    EXPECT_EQ(std::string(buffer), directory);
}

INSTANTIATE_TEST_SUITE_P(BadPaths, SetCurrentDirectoryFailureTest,
    ::testing::Values(nullptr, "", "no_such_folder", "/no/such/folder/at/all"));

}  // namespace
