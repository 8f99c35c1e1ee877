// Any CONFIG.RA and LIMITS.CTL: the door reads the configuration image and
// applies the limits for a security level, whatever the files hold.
#include "bbs/sysconfig.h"
#include "fuzz_input.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    fuzz_input::fresh_door();
    const uint8_t flags = in.byte();
    const uint16_t level = in.word();
    bbs::session().d.Baud = in.word();
    bbs::session().d.TimeUsedToday = in.word();
    bbs::session().d.TimeLeft = 45;   // as EXITINFO.BBS gave it
    const std::string_view config = in.piece(), limits = in.rest;
    if (flags & 1) fuzz_input::put("CONFIG.RA", config);
    else fuzz_input::remove_file("CONFIG.RA");
    fuzz_input::put("LIMITS.CTL", limits);

    fuzz_input::may_halt([] { bbs::read_config(); });
    // The system path CONFIG.RA names is seldom ours: mostly LIMITS.CTL is
    // read from where the fuzzer put it.
    if (flags & 2) bbs::config().SystemDirectory = fuzz_input::dir();
    fuzz_input::may_halt([&] { bbs::apply_limits(level); });
    if (bbs::session().d.SecurityLevel != level || bbs::session().d.TimeLeft == 0) std::abort();
    if (bbs::config().SystemDirectory.size() > 255) std::abort();
    return 0;
}
