/*
 * Unit tests for the helpers behind the file dialog. parseFilterBlock splits a NUL-separated block
 * into name and pattern pairs, and qtNameFilters turns the pairs into Qt name-filter strings.
 * selectedFilterIndex maps the one-based nFilterIndex to a zero-based index, with the first filter
 * as fallback. copyPathIntoRecord writes the chosen path, an optional file title and the name and
 * extension offsets into an OPENFILENAMEA. Equality and PrintTo for FileFilter live in namespace
 * win32 so gtest finds them by argument-dependent lookup.
 */
#include "open_file_dialog_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using win32::FileFilter;

// The block the demo hands to the dialog: 44 bytes with the closing NULs.
const char demoBlock[] = "Avi Files(*.avi)\0*.avi\0All Files (*.*)\0*.*\0";
// Counts: 16 + 5 + 15 + 3 = 39 characters, four explicit NULs and the literal's own NUL make 44.
static_assert(sizeof demoBlock == 44, "the demo's block is 44 bytes");

}  // namespace

namespace win32 {

bool operator==(const FileFilter& a, const FileFilter& b)
{
    // Both the display name and the raw pattern text must match.
    return a.name == b.name && a.patterns == b.patterns;
}

void PrintTo(const FileFilter& f, std::ostream* out) { *out << '{' << f.name << ", " << f.patterns << '}'; }

}  // namespace win32

namespace {

struct BlockCase {
    const char* label;
    const char* block;
    std::vector<FileFilter> pairs;
    std::vector<std::string> qtFilters;
    friend std::ostream& operator<<(std::ostream& out, const BlockCase& c) { return out << c.label; }
};

class FilterBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FilterBlockTest, ParsesPairsAndQtFilters)
{
    const std::vector<FileFilter> pairs = win32::parseFilterBlock(GetParam().block);
    EXPECT_EQ(pairs, GetParam().pairs);
    EXPECT_EQ(win32::qtNameFilters(pairs), GetParam().qtFilters);
}

// The Qt strings keep a name that already ends in its pattern list. Otherwise they append the
// patterns in parentheses, with semicolons turned into spaces. A name ending in other parentheses
// still gets the patterns appended.
INSTANTIATE_TEST_SUITE_P(Blocks, FilterBlockTest,
    ::testing::Values(
        BlockCase{"DemoBlock", demoBlock,
                  {{"Avi Files(*.avi)", "*.avi"}, {"All Files (*.*)", "*.*"}},
                  {"Avi Files(*.avi)", "All Files (*.*)"}},
        BlockCase{"NameWithoutPatterns", "Videos\0*.avi\0",
                  {{"Videos", "*.avi"}}, {"Videos (*.avi)"}},
        BlockCase{"SeveralPatterns", "Videos\0*.avi;*.mp4\0",
                  {{"Videos", "*.avi;*.mp4"}}, {"Videos (*.avi *.mp4)"}},
        BlockCase{"NameShowsSemicolonList", "Videos (*.avi; *.mp4)\0*.avi; *.mp4\0",
                  {{"Videos (*.avi; *.mp4)", "*.avi; *.mp4"}}, {"Videos (*.avi *.mp4)"}},
        BlockCase{"NameEndsInOtherParentheses", "Clips (old)\0*.avi\0",
                  {{"Clips (old)", "*.avi"}}, {"Clips (old) (*.avi)"}},
        BlockCase{"NameWithoutPatternEndsBlock", "Videos\0*.avi\0Orphan\0\0Never\0*.x\0",
                  {{"Videos", "*.avi"}}, {"Videos (*.avi)"}},
        BlockCase{"EmptyBlock", "\0", {}, {}},
        BlockCase{"NullBlock", nullptr, {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct IndexCase {
    DWORD nFilterIndex;
    std::size_t filterCount;
    std::size_t selected;
    friend std::ostream& operator<<(std::ostream& out, const IndexCase& c)
    {
        return out << "index " << c.nFilterIndex << " of " << c.filterCount;
    }
};

class FilterIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FilterIndexTest, OneBasedWithFirstAsFallback)
{
    EXPECT_EQ(win32::selectedFilterIndex(GetParam().nFilterIndex, GetParam().filterCount),
              GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Indices, FilterIndexTest,
    ::testing::Values(IndexCase{1, 2, 0}, IndexCase{2, 2, 1}, IndexCase{0, 2, 0},
                      IndexCase{3, 2, 0}, IndexCase{0xFFFFFFFF, 2, 0}, IndexCase{1, 0, 0}));

constexpr char fill = '#';
constexpr std::size_t bufferBytes = 64;

// A record whose buffers are pre-filled, so any write on failure shows.
class PathCopyTest : public ::testing::Test {
protected:
    PathCopyTest()
    {
        // Each buffer is one byte longer than bufferBytes, so the byte just past the allowed size
        // can be checked too.
        std::memset(file, fill, sizeof file);
        std::memset(title, fill, sizeof title);
        record.lpstrFile = file;
        record.nMaxFile = bufferBytes;
    }
    void askForTitle(DWORD size)
    {
        record.lpstrFileTitle = title;
        record.nMaxFileTitle = size;
    }
    bool untouched() const
    {
        // True only if neither buffer was written and both offsets are still zero.
        return std::string(file, sizeof file) == std::string(sizeof file, fill)
            && std::string(title, sizeof title) == std::string(sizeof title, fill)
            && record.nFileOffset == 0 && record.nFileExtension == 0;
    }

    OPENFILENAMEA record{};
    char file[bufferBytes + 1];
    char title[bufferBytes + 1];
};

struct CopyCase {
    const char* label;
    std::string path;
    DWORD maxFile;
    WORD fileOffset;
    WORD extensionOffset;
    friend std::ostream& operator<<(std::ostream& out, const CopyCase& c) { return out << c.label; }
};

class PathCopyFitsTest : public PathCopyTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PathCopyFitsTest, CopiesPathAndOffsets)
{
    const CopyCase& c = GetParam();
    record.nMaxFile = c.maxFile;

    ASSERT_TRUE(win32::copyPathIntoRecord(c.path, record));

    EXPECT_EQ(std::string(file), c.path);
    // The byte after the NUL must still hold the fill, so only the path and its terminator were
    // written.
    EXPECT_EQ(file[c.path.size() + 1], fill);
    EXPECT_EQ(record.nFileOffset, c.fileOffset);
    EXPECT_EQ(record.nFileExtension, c.extensionOffset);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCopyFitsTest,
    ::testing::Values(
        CopyCase{"Video", "/home/u/vtest.avi", bufferBytes, 8, 14},
        CopyCase{"ExactlyFull", "/data/clip.avi", 15, 6, 11},
        CopyCase{"DotInFolderOnly", "/a.b/noext", bufferBytes, 5, 10},
        CopyCase{"TrailingDot", "/a/name.", bufferBytes, 3, 0},
        CopyCase{"TwoDots", "/a/x.tar.gz", bufferBytes, 3, 9}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PathCopyTest, PathOneTooLongFailsWithNothingCut)
{
    // 14 bytes hold the characters but not the NUL, and the call must fail without writing a
    // truncated path.
    record.nMaxFile = 14;
    EXPECT_FALSE(win32::copyPathIntoRecord("/data/clip.avi", record));
    EXPECT_TRUE(untouched());
}

TEST_F(PathCopyTest, FileTitleCopiedWhenAskedAndFits)
{
    // "clip.avi" is 8 characters, so 9 bytes fit it with its NUL.
    askForTitle(9);
    ASSERT_TRUE(win32::copyPathIntoRecord("/data/clip.avi", record));
    EXPECT_STREQ(title, "clip.avi");
    EXPECT_EQ(title[9], fill);
}

TEST_F(PathCopyTest, FileTitleOneTooLongFailsWithNothingWritten)
{
    // One byte short for the title fails the whole copy, and the path buffer must stay untouched
    // as well.
    askForTitle(8);
    EXPECT_FALSE(win32::copyPathIntoRecord("/data/clip.avi", record));
    EXPECT_TRUE(untouched());
}

TEST_F(PathCopyTest, NoFileBufferFails)
{
    record.lpstrFile = nullptr;
    EXPECT_FALSE(win32::copyPathIntoRecord("/data/clip.avi", record));
}

}  // namespace
