// Opens the demo's file dialog once and prints what came back, one
// "key=value" line each, for the dialog test to check.
#include "windows_api.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD pathBufferSize = 260;
// Name and pattern pairs separated by NULs; the literal's own NUL ends the block after the last
// explicit one.
const char demoFilter[] = "Avi Files(*.avi)\0*.avi\0All Files (*.*)\0*.*\0";

std::string workingDirectory()
{
    char buffer[pathBufferSize] = {};
    // A zero result, meaning failure, yields an empty string.
    return GetCurrentDirectoryA(pathBufferSize, buffer) ? buffer : "";
}

}  // namespace

int main(int argc, char** argv)
{
    // An optional first argument becomes lpstrInitialDir; without one the field stays null.
    const char* initialDir = argc > 1 ? argv[1] : nullptr;
    const std::string before = workingDirectory();

    // Zero-filled, so a cancelled dialog prints empty path and title.
    char file[pathBufferSize] = {};
    char title[pathBufferSize] = {};
    OPENFILENAMEA record{};
    record.lStructSize = sizeof record;
    record.lpstrFilter = demoFilter;
    // The index is one-based, so 1 selects the first pair.
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = pathBufferSize;
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = pathBufferSize;
    record.lpstrInitialDir = initialDir;
    record.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

    const BOOL picked = GetOpenFileNameA(&record);
    std::printf("result=%d\npath=%s\ntitle=%s\noffset=%u\nextension=%u\nfilter=%u\n",
                picked, file, title, record.nFileOffset, record.nFileExtension,
                static_cast<unsigned>(record.nFilterIndex));
    // cwdKept prints 1 only if the working directory is unchanged after the dialog; setlocale with
    // null only queries the current locale.
    std::printf("cwdKept=%d\nlocale=%s\n", workingDirectory() == before,
                std::setlocale(LC_ALL, nullptr));
    return 0;
}
