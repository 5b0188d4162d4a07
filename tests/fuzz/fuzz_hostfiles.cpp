// The board's record files filled with whatever bytes: the node status
// files, the question file, the guest list and one guest's answers, then a
// node scan and a guest lookup typed from the input's tail.
#include "common/tables.h"
#include "fakes/fake_kit.h"
#include "features/features.h"
#include "fuzz_env.h"
#include "hostdata/hostdata.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    fuzz_clear();
    fuzz_put("whoson.1", data, std::min<std::size_t>(size, 128));
    fuzz_put("whoson.2", data, size);
    // Nodes 3 to 8 from later parts of the input, each cut where the input
    // ends: short records among them.
    for (int node = 3; node <= 8; ++node) {
        std::size_t at = std::min<std::size_t>(size, std::size_t(node) * 16);
        char name[] = "whoson.N";
        name[7] = static_cast<char>('0' + node);
        fuzz_put(name, data ? data + at : data, size - at);
    }
    fuzz_put("gr.que", data, size);
    fuzz_put("guest.usr", data, size);
    fuzz_put("user1", data, size);
    fuzz_put(("user" + std::to_string(data && size ? data[0] : 2)).c_str(),
             data, size);

    std::strcpy(mworkpath, "C:\\");
    mworkdrive = 3;
    std::strcpy(grdir, "C:\\");
    totalnodes = 8;
    fakekit::reset();
    try {
        whoson();
        // A whole record names node 1's caller: the file was found and read,
        // its control codes as blanks.
        if (size >= 128) {
            std::string name(reinterpret_cast<const char *>(data),
                             strnlen(reinterpret_cast<const char *>(data), 31));
            for (char &c : name)
                if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
            if (name != who[1]) std::abort();
        }
        for (int n = 1; n <= 8; ++n)
            if (strnlen(who[n], sizeof who[n]) > 60 ||
                strnlen(where[n], sizeof where[n]) > 80)
                std::abort();
        // Up to eight typed characters for the search, then Enter, then a
        // key for every wait the viewer may make.
        std::size_t typed = std::min<std::size_t>(size, 8);
        std::string keys(reinterpret_cast<const char *>(data) + size - typed,
                         typed);
        fakekit::push_keys(keys + "\r     ");
        viewguest();
    } catch (const fakekit::OutOfKeys &) {
        // The typed bytes held another Enter: the viewer waited once more.
    }
    if (ng < 0 || ng > 999) std::abort();
    return 0;
}
