/*
 * Provides the current-directory pair on top of POSIX getcwd and chdir, using the Win32 size
 * convention.
 */
#include "windows_api.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool currentDirectory(std::string& directory)
{
    char* path = getcwd(nullptr, 0);
    if (!path)
        return false;
    directory = path;
    std::free(path);
    return true;
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string directory;
    if (!currentDirectory(directory))
        return 0;
    // needed counts the NUL. For "/tmp" it is 5: a buffer of 5 or more gets the text and 4 is
    // returned, while a smaller or null buffer gets nothing and 5 is returned.
    const DWORD needed = static_cast<DWORD>(directory.size() + 1);
    if (!lpBuffer || needed > nBufferLength)
        return needed;
    std::memcpy(lpBuffer, directory.c_str(), needed);
    return needed - 1;
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName || !*lpPathName)
        return FALSE;
    return chdir(lpPathName) == 0 ? TRUE : FALSE;
}
