// The Win32 API for the Windows backend's source files, and only for them.
// Include it after every header of the program: windows.h defines many
// plain words as macros (PostMessage, CreateWindow, WM_CLOSE, BI_RGB, ...),
// and the program declares functions and constants of the same names.
// The macros that would rename the program's own functions are removed
// here; the backend calls the entry points by their full names: the wide
// ones for every text the system services take or give (CreateFileW,
// RegQueryValueExW, and the texts of the dialogs' controls), the ANSI ones
// of the windows and messages (PostMessageA, CreateWindowExA), whose texts
// the UTF-8 code page of the program's manifest carries; the rest with "::".
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>

#undef CreateWindow
#undef DefWindowProc
#undef DispatchMessage
#undef DrawText
#undef GetMessage
#undef LoadLibrary
#undef PeekMessage
#undef PostMessage
#undef SendMessage
#undef CreateFont
#undef GetObject
#undef MessageBox
#undef GetPrivateProfileString
#undef WritePrivateProfileString
