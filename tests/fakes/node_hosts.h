// What the tests of other boards' node data share: the record builders of
// each board's files (Synchronet's node.dab and name.dat, WWIV's
// instance.dat and names.lst, Mystic's chat<N>.dat), an environment
// variable set for one test, and NodeData, a fresh board with another
// board's tree beside it.
#pragma once

#include "fakes/door_fixture.h"
#include "kit/doorkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

using Bytes = std::string;

inline void put16(Bytes &b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline const unsigned char *u(const Bytes &b) {
    return reinterpret_cast<const unsigned char *>(b.data());
}

// Synchronet node.dab record.
inline Bytes sbbsrec(unsigned status, unsigned action, unsigned user,
                     unsigned misc, unsigned aux = 0x1234) {
    Bytes r(15, '\0');
    r[0] = static_cast<char>(status);
    r[1] = 7; // errors: not read
    r[2] = static_cast<char>(action);
    put16(r, 3, user);
    put16(r, 5, 0xffff);
    put16(r, 7, misc);
    put16(r, 9, aux);
    return r;
}
// name.dat record: 25 bytes ETX-padded, CR LF.
inline Bytes sbbsname(const std::string &name) {
    Bytes r(27, '\x03');
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 25));
    r[25] = '\r';
    r[26] = '\n';
    return r;
}
inline Bytes sbbsext(const std::string &text) {
    Bytes r(128, '\0');
    std::memcpy(r.data(), text.data(), std::min<std::size_t>(text.size(), 128));
    return r;
}

constexpr unsigned ANON = 1, POFF = 1 << 4, NMSG = 1 << 11, EXT = 1 << 12;

// WWIV instance.dat record.
inline Bytes wwivrec(unsigned user, unsigned flags, unsigned loc) {
    Bytes r(100, '\0');
    put16(r, 0, 1);
    put16(r, 2, user);
    put16(r, 4, flags);
    put16(r, 6, loc);
    return r;
}
inline Bytes
wwivnames(const std::vector<std::pair<std::string, unsigned>> &users) {
    Bytes b;
    for (const auto &[name, number] : users) {
        Bytes r(33, '\0');
        std::memcpy(r.data(), name.data(),
                    std::min<std::size_t>(name.size(), 31));
        put16(r, 31, number);
        b += r;
    }
    return b;
}
constexpr unsigned ONLINE = 1, MSGAVAIL = 2, INVIS = 4;

// Mystic chat<N>.dat record.
inline Bytes mysticrec(bool active, const std::string &name,
                       const std::string &action, bool invisible,
                       bool available) {
    Bytes r(117, '\0');
    r[0] = active;
    r[1] = static_cast<char>(name.size());
    std::memcpy(r.data() + 2, name.data(), name.size());
    r[32] = static_cast<char>(action.size());
    std::memcpy(r.data() + 33, action.data(), action.size());
    r[113] = invisible;
    r[114] = available;
    return r;
}

// An environment variable set (or unset) for one test and put back after.
class EnvVar {
  public:
    EnvVar(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

class NodeData : public DoorBoard {
  protected:
    fs::path host; // the other board's tree
    std::vector<std::unique_ptr<EnvVar>> env;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        make_mwork();
        host = fs::path(top) / "host";
        fs::create_directories(host);
        // Whatever the developer's shell has, these tests set their own.
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA",
              "VELNORA_WWIV_DATA", "VELNORA_WWIV_SCRATCH"})
            setenv_(v, nullptr);
        totalnodes = 8;
        message_allow = 'N';
        od_control.node = 3;
        std::strcpy(username, "Sam Sender");
    }
    void TearDown() override {
        env.clear();
        DoorBoard::TearDown();
    }
    void setenv_(const char *name, const char *value) {
        env.push_back(std::make_unique<EnvVar>(name, value));
    }
    void hostput(const fs::path &rel, const Bytes &bytes) {
        DosScratch::put(host / rel, bytes);
    }
    Bytes hostget(const fs::path &rel) { return DosScratch::get(host / rel); }

    // A Synchronet tree with `recs` as nodes 1.., users named 1..
    void synchronet(const std::vector<Bytes> &recs,
                    const std::vector<std::string> &names) {
        Bytes dab, users;
        for (const Bytes &r : recs)
            dab += r;
        for (const std::string &n : names)
            users += sbbsname(n);
        hostput("ctrl/node.dab", dab);
        hostput("data/user/name.dat", users);
        fs::create_directories(host / "data" / "msgs");
        setenv_("SBBSCTRL", (host / "ctrl").c_str());
        setenv_("SBBSDATA", (host / "data").c_str());
    }

    // Eight nodes, Ann Archer on node 2 with an earlier message waiting in
    // her message file, and the nodes scanned: where the take-back cases
    // start.
    void synchronet_ann_with_a_message() {
        door_reset();
        make_mwork();
        totalnodes = 8;
        fs::remove_all(host);
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        hostput("data/msgs/n002.msg", "earlier\r\n");
        whoson();
    }

    // A fresh door, started where this process is, and an empty host
    // tree, with no host named in the environment.
    void fresh_host() {
        door_reset();
        hoststart(); // as the door's start-up notes it first
        make_mwork();
        fs::remove_all(host);
        env.clear();
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA"})
            setenv_(v, nullptr);
    }

    // A WWIV tree: instance.dat with `recs` after its header, names.lst
    // with `users`, and the environment naming it.
    void wwiv(const Bytes &recs,
              const std::vector<std::pair<std::string, unsigned>> &users) {
        Bytes dat(100, '\0');
        dat += recs;
        hostput("data/instance.dat", dat);
        hostput("data/names.lst", wwivnames(users));
        setenv_("VELNORA_HOST", "wwiv");
        setenv_("VELNORA_HOST_DIR", host.c_str());
    }
};
