// The parts of the open-file dialog that need no display, kept apart so they
// can be tested on their own.
#pragma once

#include "windows_api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace win32 {

struct FileFilter {
    std::string name;      // as shown in the record, e.g. "Avi Files(*.avi)"
    std::string patterns;  // as given in the record, e.g. "*.avi;*.mp4"
};

// The (name, patterns) pairs of a filter block; a name without a pattern
// ends the block. NULL gives no pairs.
std::vector<FileFilter> parseFilterBlock(const char* block);

// Qt reads the patterns from the last "(...)" of a filter and splits them on
// blanks, so the record's ';' lists are turned into that form.
std::string qtNameFilter(const FileFilter& filter);
std::vector<std::string> qtNameFilters(const std::vector<FileFilter>& filters);

// 0-based filter to select at start from the record's 1-based nFilterIndex;
// 0 or an index past the end selects the first.
std::size_t selectedFilterIndex(DWORD nFilterIndex, std::size_t filterCount);

// Puts a picked path into the record. False, with nothing written, when the
// path or the requested file title does not fit its buffer with its NUL.
bool copyPathIntoRecord(const std::string& path, OPENFILENAMEA& record);

}  // namespace win32
