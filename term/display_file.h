// Display files in the caller's emulation (.AVT, .ANS, .ASC), stop keys and
// the more prompt.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/served.h"
#include "posix/dosfile.h"
#include "term/stop_check.h"

namespace velk::term {

// Where display files are looked for: the listings of the directories,
// read once a call (and again when a search finds nothing in them), so
// that showing a file costs no look at the disk before its open; and the
// folder of the node's messages, which a clear screen looks into.
struct display_search_state {
    static constexpr size_t directories = 4;   // language, program, current, text files
    platform::dos_listing dirs[directories];
    bool read[directories] = {};
    platform::dos_listing node_dir;            // where the node's messages come (NODEn.RA)
};

inline display_search_state& display_search() { return common::served<display_search_state>(); }

// 1: no form found; 2: the caller answered the more prompt with its second
// key; 0: shown to the end; otherwise the key that stopped it.
uint8_t term_show_file(std::string_view base_name, std::string_view stop, bool paging);

}  // namespace velk::term
