// Other boards' node records filled with whatever bytes: a Synchronet
// node.dab record with its name.dat and node.exb records, a WWIV
// instance.dat record with names.lst, a Talisman node.use and a Mystic
// chat<N>.dat, each read into the node table; and the messages built from
// the input's text.
#include "common/tables.h"
#include "hostdata/nodedata.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every reader leaves names and activities short enough for the table and
// free of anything that would move the cursor or change colour.
void check(int node) {
    for (const char *s : {who[node], where[node]}) {
        if (strnlen(s, 61) > 60) std::abort();
        for (const char *p = s; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 32 || c == 127 || c == '`') std::abort();
        }
    }
    if (strnlen(where[node], 81) > 80) std::abort();
    if (nopage[node] != 0 && nopage[node] != 1) std::abort();
}

// Bytes [at, at+n) of the input, cut where it ends.
const unsigned char *part(const unsigned char *data, std::size_t size,
                          std::size_t at, std::size_t n, std::size_t &len) {
    if (data == nullptr || at >= size) {
        len = 0;
        return data;
    }
    len = std::min(n, size - at);
    return data + at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    static const unsigned char none[1] = {0};
    if (data == nullptr) data = none;

    std::size_t reclen, namelen, extlen;
    const unsigned char *rec = part(data, size, 0, sbbs_node_size, reclen);
    const unsigned char *name =
        part(data, size, sbbs_node_size, sbbs_name_size, namelen);
    const unsigned char *ext = part(data, size, sbbs_node_size + sbbs_name_size,
                                    sbbs_ext_size, extlen);
    (void)sbbsuser(rec, reclen);
    (void)sbbsreceives(rec, reclen);
    sbbsnode(1, rec, reclen, name, namelen, ext, extlen);
    check(1);

    std::size_t instlen, nameslen;
    const unsigned char *inst = part(data, size, 0, wwiv_inst_size, instlen);
    const unsigned char *names =
        part(data, size, wwiv_inst_size, size, nameslen);
    (void)wwivuser(inst, instlen);
    (void)wwivreceives(inst, instlen);
    wwivnode(2, inst, instlen, names, nameslen);
    check(2);

    if (talismannode(3, data, size)) check(3);
    if (mysticnode(4, data, size)) check(4);

    // The input's start as a text: a name looked up, an activity mapped,
    // messages built from it.
    std::string text(reinterpret_cast<const char *>(data),
                     strnlen(reinterpret_cast<const char *>(data),
                             std::min<std::size_t>(size, 80)));
    (void)wwivfind(data, size, text.c_str());
    if (const char *w = activityword(text.c_str())) {
        if (std::strlen(w) > 30) std::abort();
    }
    char out[1024];
    std::string sender = text.substr(0, 18);
    std::string line = text.substr(0, 61);
    std::size_t n =
        sbbsformat(out, sizeof out, 8, sender.c_str(), line.c_str());
    if (n >= sizeof out) std::abort();
    n = talismanformat(out, sizeof out, 8, sender.c_str(), line.c_str());
    if (n >= sizeof out) std::abort();
    // Every byte escaped is at most six: the JSON always fits.
    n = wwivformat(out, sizeof out, 8, 65535, 8, -1, sender.c_str(),
                   line.c_str());
    if (n >= sizeof out || out[n] != '\0' ||
        std::strchr(out, '\n') != out + n - 1)
        std::abort();
    return 0;
}
