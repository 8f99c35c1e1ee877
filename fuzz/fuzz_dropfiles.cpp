// Any EXITINFO.BBS, DORINFO1.DEF and USERON.BBS the BBS may leave: the door
// reads them, takes the caller from them and writes the record back, and
// nothing is read or written outside the session record.
#include <sys/stat.h>

#include "bbs/dropfiles.h"
#include "fuzz_input.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    fuzz_input::fresh_door();
    const uint8_t flags = in.byte();
    const std::string_view exitinfo = in.piece(), dorinfo = in.piece(), useron = in.rest;
    // Each file may be missing; the configuration may be read or not, and
    // the BBS single- or multi-line (the drop files then lie in the current
    // directory, which is ours too).
    auto place = [&](uint8_t bit, const char* name, std::string_view bytes) {
        if (flags & bit) fuzz_input::put(name, bytes);
        else fuzz_input::remove_file(name);
    };
    place(1, "EXITINFO.BBS", exitinfo);
    place(2, "DORINFO1.DEF", dorinfo);
    place(4, "USERON.BBS", useron);
    bbs::config().ConfigLoaded = flags & 8;
    bbs::config().c.MultiLine = flags & 16 ? 1 : 0;

    fuzz_input::may_halt([] { bbs::read_exitinfo(); });
    fuzz_input::may_halt([] { bbs::read_dorinfo(); });
    // A record without a caller's name is not written back.
    if (bbs::session().ExitInfoLoaded && !bbs::session().d.UserName.empty()) {
        fuzz_input::may_halt([] { bbs::write_exitinfo(); });
        // Never shortened: what the BBS keeps after the record stays.
        struct stat st {};
        if (stat((fuzz_input::dir() + "EXITINFO.BBS").c_str(), &st) != 0 ||
            static_cast<size_t>(st.st_size) < std::max(exitinfo.size(), bbs::exitinfo_size))
            std::abort();
    }
    if (bbs::session().d.TimeLeft == 0 && bbs::session().ExitInfoLoaded) std::abort();
    return 0;
}
