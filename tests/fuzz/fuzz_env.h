// A scratch drive C: for fuzz targets that read the board's files: made once
// per process, the door's files written into it for every input.
#pragma once

#include "dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string &fuzz_drive() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/velnora-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        setenv("DOOR_DRIVE_C", tmpl, 1);
        dos_reset();
        if (dos_setdrive(3) != 0 || dos_chdir("\\") != 0) std::abort();
        // The path is kept in a plain array: at exit the string below may
        // already be gone.
        static char made[sizeof tmpl];
        std::memcpy(made, tmpl, sizeof tmpl);
        std::atexit([] {
            if (chdir("/") == 0) std::filesystem::remove_all(made);
        });
        return std::string(tmpl);
    }();
    return dir;
}

inline void fuzz_put(const char *name, const unsigned char *data,
                     std::size_t size) {
    std::string path = fuzz_drive() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
