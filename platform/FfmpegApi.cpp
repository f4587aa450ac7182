/*
 * Opens the FFmpeg shared libraries at run time and fills one process-wide table of function
 * pointers from them. The work is done once, on the first request, and its outcome is kept, so a
 * failed load is not tried again. The pointer handed to callers is set only after every function
 * has been found.
 */
#include "platform/FfmpegApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

#define ZARN_STRINGIFY_(x) #x
// The extra level expands the argument before it is quoted: a macro defined as 7 gives "7", where
// # alone would give the macro's name.
#define ZARN_STRINGIFY(x) ZARN_STRINGIFY_(x)

// The libraries by the names the headers were made for, dependencies first.
const char* const Libraries[] = {
    "libavutil.so." ZARN_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ZARN_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." ZARN_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ZARN_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

TFfmpegApi Table;
const TFfmpegApi* Loaded = nullptr;
std::string Error;
std::once_flag Once;

void* Find(const char* name)
{
    for (const char* library : Libraries) {
        // Already loaded by the call below; RTLD_NOLOAD only looks it up.
        void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            continue;
        void* symbol = dlsym(handle, name);
        // Drops only the reference taken just above; the one Load() holds keeps the library
        // mapped, so the symbol stays valid.
        dlclose(handle);
        if (symbol)
            return symbol;
    }
    return nullptr;
}

void Load()
{
    // The libraries stay loaded for the rest of the run.
    for (const char* library : Libraries) {
        // RTLD_NOW binds undefined functions here, so an unusable library fails now and not in a
        // later call.
        if (!dlopen(library, RTLD_NOW | RTLD_GLOBAL)) {
            const char* reason = dlerror();
            Error = reason ? reason : library;
            std::fprintf(stderr,
                         "Zarn: FFmpeg could not be loaded (%s); compressed WAV and Windows Media files "
                         "cannot be read.\n",
                         Error.c_str());
            return;
        }
    }
// The return leaves Load() itself: at the first missing name the table stays partly filled and
// Loaded stays null.
#define ZARN_FFMPEG_RESOLVE(name)                                                                                      \
    Table.name = reinterpret_cast<decltype(Table.name)>(Find(#name));                                                  \
    if (!Table.name) {                                                                                                 \
        Error = "missing function " #name;                                                                             \
        std::fprintf(stderr,                                                                                           \
                     "Zarn: FFmpeg could not be loaded (%s); compressed WAV and Windows Media files "                  \
                     "cannot be read.\n",                                                                              \
                     Error.c_str());                                                                                   \
        return;                                                                                                        \
    }
    ZARN_FFMPEG_FUNCTIONS(ZARN_FFMPEG_RESOLVE)
#undef ZARN_FFMPEG_RESOLVE
    Loaded = &Table;
}

} // namespace

const TFfmpegApi* LoadFfmpeg()
{
    // Concurrent first callers wait here until Load() ends, so Loaded and Error need no lock.
    std::call_once(Once, Load);
    return Loaded;
}

const std::string& FfmpegLoadError()
{
    // Makes sure a load was attempted, since Error is also empty before one.
    LoadFfmpeg();
    return Error;
}

const TFfmpegApi& Ffmpeg()
{
    return Table;
}
