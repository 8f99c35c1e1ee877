// Any set of drop files the BBS may leave (EXITINFO.BBS, DOOR32.SYS,
// DOOR.SYS, DORINFO1.DEF, in either case, or one named on the command
// line), each with any bytes: the search reads the one it should, or ends
// the program with its report, and the caller it gives has a node, time to
// spend, and, from DOOR32.SYS, the handle of its socket for the line's
// opening to judge.
#include <cstdlib>

#include "bbs/dropfiles.h"
#include "fuzz_input.h"

using namespace velk;

namespace {

struct drop_candidate {
    const char* lower;
    const char* upper;
};
constexpr drop_candidate drop_candidates[] = {
    {"exitinfo.bbs", "EXITINFO.BBS"},
    {"door32.sys", "DOOR32.SYS"},
    {"door.sys", "DOOR.SYS"},
    {"dorinfo1.def", "DORINFO1.DEF"},
};
// What a command line may name.
constexpr const char* drop_named[] = {"DOOR32.SYS", "door.sys", "DORINFO1.DEF", "ExitInfo.BBS", "DORINFO3.DEF"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    fuzz_input::fresh_door();
    const uint8_t present = in.byte(), how = in.byte();
    for (size_t i = 0; i < std::size(drop_candidates); ++i) {
        fuzz_input::remove_file(drop_candidates[i].lower);
        fuzz_input::remove_file(drop_candidates[i].upper);
        const std::string_view bytes = in.piece();
        if (present & (1 << i)) fuzz_input::put(present & (16 << i) ? drop_candidates[i].upper : drop_candidates[i].lower, bytes);
    }
    fuzz_input::remove_file("DORINFO3.DEF");
    bbs::config().c.MultiLine = how & 1;
    if (how & 2) {
        bbs::session().drop_directory = fuzz_input::dir();
        bbs::session().drop_file = drop_named[(how >> 2) % std::size(drop_named)];
    }

    bool read = false;
    fuzz_input::may_halt([&] {
        bbs::read_drop_files();
        read = true;
    });
    if (!read) return 0;
    const bbs::session_record& s = bbs::session();
    if (s.NodeNumber < 1) std::abort();
    if (s.d.TimeLeft == 0 && s.drop_source != bbs::drop_kind::dorinfo) std::abort();
    // A DOOR32.SYS socket handle is kept as the file has it, number or not:
    // the line's opening judges it and says what is wrong with it.
    if (!s.link.empty() && (!s.link.starts_with("telnet:fd:") || s.link.find_first_of("\r\n") != std::string::npos))
        std::abort();
    return 0;
}
