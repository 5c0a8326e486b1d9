/*
 * Converts between the Win32 open-file record and the Qt dialog without touching a display.
 * parseFilterBlock splits the NUL-separated filter block into pairs. qtNameFilter rewrites each
 * pair's ';' pattern list into the blank-separated list Qt reads. selectedFilterIndex maps the
 * record's 1-based index to a 0-based one. After a pick, copyPathIntoRecord writes the path, the
 * title and the name and extension offsets.
 */
#include "open_file_dialog_logic.h"

#include <cstring>

namespace win32 {

namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // find_last_not_of always finds a character here, because a non-blank one was already found at
    // first.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> splitPatterns(const std::string& patterns)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // Using <= gives the text after a final ';' a last pass. Empty pieces are dropped, so
    // "*.avi;;*.mp4;" yields "*.avi" and "*.mp4".
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        const std::string pattern = trimmed(patterns.substr(start, end - start));
        if (!pattern.empty())
            result.push_back(pattern);
        start = end + 1;
    }
    return result;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string result;
    for (const std::string& part : parts)
        result += (result.empty() ? "" : separator) + part;
    return result;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Where a name ends in its own patterns in parentheses, either as the record
// lists them or as Qt wants them; npos when it does not.
std::size_t ownPatternSuffixStart(const std::string& name, const std::string& recordPatterns,
                                  const std::string& qtPatterns)
{
    // Both forms are checked, so a name already ending in "(*.avi;*.mp4)" or "(*.avi *.mp4)" has
    // its list rewritten in place rather than given a second one.
    for (const std::string& patterns : {recordPatterns, qtPatterns}) {
        const std::string suffix = "(" + patterns + ")";
        if (endsWith(name, suffix))
            return name.size() - suffix.size();
    }
    return std::string::npos;
}

std::size_t fileNameOffset(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// As on Windows: past the last dot of the file name, the terminating NUL when
// there is no dot, 0 when the name ends in a dot.
std::size_t fileExtensionOffset(const std::string& path, std::size_t nameOffset)
{
    // A dot in a directory part is ignored. For "/a.b/file", the dot at 3 lies before nameOffset
    // 5, so 9, the NUL's offset, is returned.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameOffset)
        return path.size();
    if (dot + 1 == path.size())
        return 0;
    return dot + 1;
}

bool fits(const std::string& text, DWORD bufferSize)
{
    // Strict less-than leaves room for the terminating NUL.
    return text.size() < bufferSize;
}

}  // namespace

std::vector<FileFilter> parseFilterBlock(const char* block)
{
    std::vector<FileFilter> filters;
    if (!block)
        return filters;
    for (const char* entry = block; *entry;) {
        // patterns starts just past the name's NUL. A name followed directly by the block's final
        // NUL stops the loop.
        const char* patterns = entry + std::strlen(entry) + 1;
        if (!*patterns)
            break;
        filters.push_back({entry, patterns});
        entry = patterns + std::strlen(patterns) + 1;
    }
    return filters;
}

std::string qtNameFilter(const FileFilter& filter)
{
    const std::string qtPatterns = joined(splitPatterns(filter.patterns), " ");
    const std::size_t suffix = ownPatternSuffixStart(filter.name, filter.patterns, qtPatterns);
    if (suffix != std::string::npos)
        return filter.name.substr(0, suffix) + "(" + qtPatterns + ")";
    return filter.name + " (" + qtPatterns + ")";
}

std::vector<std::string> qtNameFilters(const std::vector<FileFilter>& filters)
{
    std::vector<std::string> result;
    for (const FileFilter& filter : filters)
        result.push_back(qtNameFilter(filter));
    return result;
}

std::size_t selectedFilterIndex(DWORD nFilterIndex, std::size_t filterCount)
{
    if (nFilterIndex == 0 || nFilterIndex > filterCount)
        return 0;
    return nFilterIndex - 1;
}

bool copyPathIntoRecord(const std::string& path, OPENFILENAMEA& record)
{
    const std::size_t nameOffset = fileNameOffset(path);
    const std::string title = path.substr(nameOffset);
    const bool titleWanted = record.lpstrFileTitle != nullptr;
    // Every size is checked before the first write.
    if (!record.lpstrFile || !fits(path, record.nMaxFile)
        || (titleWanted && !fits(title, record.nMaxFileTitle)))
        return false;

    std::memcpy(record.lpstrFile, path.c_str(), path.size() + 1);
    if (titleWanted)
        std::memcpy(record.lpstrFileTitle, title.c_str(), title.size() + 1);
    record.nFileOffset = static_cast<WORD>(nameOffset);
    // For "/home/a.txt", nFileOffset is 6 and nFileExtension is 8.
    record.nFileExtension = static_cast<WORD>(fileExtensionOffset(path, nameOffset));
    return true;
}

}  // namespace win32
