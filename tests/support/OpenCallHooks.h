// The open() and openat() calls of a process, watched by a library preloaded into it (LD_PRELOAD): a test's
// other process acting at the moment the core opens a chosen file or folder. TVK_WATCH_OPEN_CALLS(watch)
// defines open(), open64(), openat() and openat64() (the program may be built to call the 64-bit names), each
// calling watch(path, flags) first and then going on as asked. TVK_FAIL_OPEN_CALLS(failure) defines the same
// calls for a disk whose opens may fail: failure(path, flags) gives the error a call fails with (errno set,
// -1 returned, nothing opened), or 0 for a call that goes on as asked.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>

namespace openhooks {

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

// Whether the call passes a mode: only one that may create a file does.
inline bool TakesMode(int flags)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0;
}

}  // namespace openhooks

// A macro and not a function, because va_start works only inside the variadic function itself and
// needs its last named parameter, here flags. It leaves two locals in the hook, arguments and the
// constant named by mode, so it fits once in a scope, and the hook adds the closing semicolon.
// Where TakesMode says no, the argument list is not read and mode is 0; the hooks hand that 0 on
// regardless.
#define TVK_TAKE_MODE(flags, mode)                                                                             \
    va_list arguments;                                                                                         \
    va_start(arguments, flags);                                                                                \
    const mode_t mode = openhooks::TakesMode(flags) ? va_arg(arguments, mode_t) : 0;                            \
    va_end(arguments)

// #name turns the hook's own name into the text to look up, so open64 goes on to the next open64
// and not to open. RTLD_NEXT starts the search behind this library; a plain call of the same name
// would land in the hook again without end. The lookup is done once, at the first call. watch runs
// before the real call, so a file it swaps or removes is already changed when the open happens. A
// watch that itself opens a file by one of the hooked names comes back here and must bear that.
#define TVK_WATCHED_OPEN(name, watch)                                                                          \
    extern "C" int name(const char* path, int flags, ...)                                                      \
    {                                                                                                          \
        static const auto next = reinterpret_cast<openhooks::OpenFunction>(::dlsym(RTLD_NEXT, #name));          \
        TVK_TAKE_MODE(flags, mode);                                                                            \
        watch(path, flags);                                                                                    \
        return next(path, flags, mode);                                                                        \
    }

// watch gets the path as the caller wrote it, without the folder: openat(7, "a.txt", flags) shows
// it only "a.txt", so a watch that compares whole paths does not match such a call. The descriptor
// goes on to the real call unchanged.
#define TVK_WATCHED_OPENAT(name, watch)                                                                        \
    extern "C" int name(int folder, const char* path, int flags, ...)                                          \
    {                                                                                                          \
        static const auto next = reinterpret_cast<openhooks::OpenAtFunction>(::dlsym(RTLD_NEXT, #name));        \
        TVK_TAKE_MODE(flags, mode);                                                                            \
        watch(path, flags);                                                                                    \
        return next(folder, path, flags, mode);                                                                \
    }

// failure is asked once a call, before the real open, so even an open with O_CREAT or O_TRUNC
// leaves the disk as it was when it is refused. errno is set after failure has returned, so calls
// made inside failure cannot overwrite it. For example, EIO from failure gives the caller -1 with
// errno EIO, and next is not reached.
#define TVK_FAILING_OPEN(name, failure)                                                                        \
    extern "C" int name(const char* path, int flags, ...)                                                      \
    {                                                                                                          \
        static const auto next = reinterpret_cast<openhooks::OpenFunction>(::dlsym(RTLD_NEXT, #name));          \
        TVK_TAKE_MODE(flags, mode);                                                                            \
        if (const int error = failure(path, flags)) {                                                          \
            errno = error;                                                                                     \
            return -1;                                                                                         \
        }                                                                                                      \
        return next(path, flags, mode);                                                                        \
    }

// As with the watched form, failure is not told the folder, so it cannot tell the same relative
// name in two folders apart.
#define TVK_FAILING_OPENAT(name, failure)                                                                      \
    extern "C" int name(int folder, const char* path, int flags, ...)                                          \
    {                                                                                                          \
        static const auto next = reinterpret_cast<openhooks::OpenAtFunction>(::dlsym(RTLD_NEXT, #name));        \
        TVK_TAKE_MODE(flags, mode);                                                                            \
        if (const int error = failure(path, flags)) {                                                          \
            errno = error;                                                                                     \
            return -1;                                                                                         \
        }                                                                                                      \
        return next(folder, path, flags, mode);                                                                \
    }

// Stands at file scope, after the declaration of failure, in one source of the library: it defines
// four functions with C linkage, and a second use, or TVK_WATCH_OPEN_CALLS beside it, would define
// them twice. All four ask the same failure, so a count kept there runs across them.
#define TVK_FAIL_OPEN_CALLS(failure)                                                                           \
    TVK_FAILING_OPEN(open, failure)                                                                            \
    TVK_FAILING_OPEN(open64, failure)                                                                          \
    TVK_FAILING_OPENAT(openat, failure)                                                                        \
    TVK_FAILING_OPENAT(openat64, failure)

// Whatever watch returns is dropped, so it may be a void function and cannot stop the call.
#define TVK_WATCH_OPEN_CALLS(watch)                                                                            \
    TVK_WATCHED_OPEN(open, watch)                                                                              \
    TVK_WATCHED_OPEN(open64, watch)                                                                            \
    TVK_WATCHED_OPENAT(openat, watch)                                                                          \
    TVK_WATCHED_OPENAT(openat64, watch)
