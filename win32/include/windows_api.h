// The few Win32 calls the demo makes. On Windows they come from the system
// headers; elsewhere this folder's own implementation stands in for them.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <commdlg.h>
#include <cstdio>

inline bool displayAvailable() { return true; }

#else

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HWND;
typedef void* HINSTANCE;
typedef std::intptr_t LPARAM;
typedef std::uintptr_t (*LPOFNHOOKPROC)(HWND, unsigned, std::uintptr_t, LPARAM);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        std::int32_t HighPart;
    } u;
    std::int64_t QuadPart;
};

// Fields in the order and with the meaning of the Windows record.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;        // pairs of NUL-terminated name/pattern, ended by an extra NUL
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;        // 1-based pair selected at start; 0 picks the first
    LPSTR lpstrFile;           // in: proposed name; out: full path of the pick
    DWORD nMaxFile;            // size of lpstrFile, terminating NUL included
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;         // NULL: the default title "Open"
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

// Length of the directory without its NUL when it fits in nBufferLength;
// otherwise the length needed, NUL included, and nothing is stored; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// A monotonic counter with a fixed tick rate.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);

// Modal open-file dialog. Non-zero after a pick; zero for cancel, failure,
// or a path that does not fit nMaxFile.
BOOL GetOpenFileNameA(OPENFILENAMEA* lpofn);

// Bounded formatting: the length written, or -1 with an empty buffer when the
// text does not fit or the arguments are invalid.
int sprintf_s(char* buffer, std::size_t sizeOfBuffer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Not a Win32 call: whether windows can be shown at all. The GUI toolkit ends
// the process when it cannot reach a display, so this is asked first.
bool displayAvailable();

#endif
