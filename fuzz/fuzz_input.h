// What the file fuzzers share: a directory of their own (the current one),
// the input cut into the files a reader opens, and a door whose state is
// fresh for every input, on the simulated PC.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/call.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/sim.h"
#include "supervise/keys.h"
#include "pc/screen.h"

using namespace velk;

namespace fuzz_input {

// The fuzzer's directory, with "/" at the end; made the current one, as
// the BBS starts the door in its node directory.
inline const std::string& dir() {
    static char made[] = "/tmp/velk-fuzz-XXXXXX";
    static const std::string d = [] {
        if (!mkdtemp(made) || chdir(made) != 0) std::abort();
        // Gone with the process, whichever target ran.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return std::string(made) + "/";
    }();
    return d;
}

inline void put(const std::string& name, std::string_view bytes) {
    std::ofstream(dir() + name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void remove_file(const std::string& name) { unlink((dir() + name).c_str()); }

// The input read front to back: single bytes and pieces of a length the
// input gives itself (two bytes, then that many bytes, as far as there are).
struct reader {
    std::string_view rest;

    reader(const uint8_t* data, size_t size) : rest(reinterpret_cast<const char*>(data), size) {}

    uint8_t byte() {
        if (rest.empty()) return 0;
        const uint8_t b = static_cast<uint8_t>(rest[0]);
        rest.remove_prefix(1);
        return b;
    }

    // Low byte first. Each read is a statement of its own: the order in
    // which the operands of one expression are read is the compiler's choice.
    uint16_t word() {
        const uint8_t low = byte();
        const uint8_t high = byte();
        return static_cast<uint16_t>(low | high << 8);
    }

    std::string_view piece() {
        const uint16_t wanted = word();
        const size_t n = std::min<size_t>(wanted, rest.size());
        std::string_view p = rest.substr(0, n);
        rest.remove_prefix(n);
        return p;
    }
};

// Each input plays on a call of its own.
inline void fresh_call() {
    static std::unique_ptr<app::call> call;
    call.reset();
    call = std::make_unique<app::call>();
}

// A door before start-up: nothing read, no caller on line.
inline void fresh_door() {
    platform::sim_install();
    fresh_call();
    platform::crt_reset();
    bbs::config().SystemDirectory = dir();
}

// Runs a reader that may end the program (a missing file, a bad line):
// that is a way the door may end, not a fault.
template <typename F>
void may_halt(F&& f) {
    try {
        f();
    } catch (const platform::halt_request&) {
    }
}

}  // namespace fuzz_input
