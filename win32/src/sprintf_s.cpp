#include "windows_api.h"

#include <cstdarg>
#include <cstdio>

int sprintf_s(char* buffer, std::size_t sizeOfBuffer, const char* format, ...)
{
    if (!buffer || sizeOfBuffer == 0)
        return -1;
    buffer[0] = '\0';
    if (!format)
        return -1;

    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeOfBuffer, format, arguments);
    va_end(arguments);

    // A cut text would pass for a whole one, so it is not kept.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeOfBuffer) {
        buffer[0] = '\0';
        return -1;
    }
    return length;
}
