// The fuzz input as a file on disk, for the readers that open paths: one file per process and
// extension in the temporary folder, written afresh for every input and removed when the process ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

inline std::string WriteFuzzFile(const uint8_t* data, size_t size, const char* extension)
{
    struct TWrittenFiles {
        std::set<std::string> Paths;
        ~TWrittenFiles()
        {
            for (const std::string& path : Paths)
                std::remove(path.c_str());
        }
    };
    static TWrittenFiles written;
    const char* tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-" + std::to_string(::getpid()) + "." + extension;
    written.Paths.insert(path);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size != 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
