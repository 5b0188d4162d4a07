// sysop.cfg, whatever bytes it holds: the settings stay within their sizes
// and the reader never fails in another way than leaving fields empty.
#include "common/tables.h"
#include "door/door.h"
#include "fakes/fake_kit.h"
#include "fuzz_env.h"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    // The door's own word on a bad sysop.cfg line goes to standard error:
    // nowhere here, or there would be a line per input.
    static const bool quiet = [] {
        if (FILE *sink = std::fopen("/dev/null", "w")) stderr = sink;
        return true;
    }();
    (void)quiet;
    fuzz_drive();
    fuzz_put("sysop.cfg", data, size);
    fakekit::reset();
    std::memset(systemname, 0, sizeof systemname);
    std::memset(mworkpath, 0, sizeof mworkpath);
    std::memset(grdir, 0, sizeof grdir);
    if (loadsysopcfg() != 0) std::abort(); // the file is there: it must be read
    if (strnlen(systemname, sizeof systemname) > 59 ||
        strnlen(sysopname, sizeof sysopname) > 40 ||
        strnlen(mworkpath, sizeof mworkpath) > 40 ||
        strnlen(grdir, sizeof grdir) > 60)
        std::abort();
    if (mworkdrive < 0 || mworkdrive > 12) std::abort();
    return 0;
}
