// Any PAGE.RA: the page plays it over and over and still ends when the
// paging time has been played, with the speaker off.
#include "chat/page.h"
#include "fuzz_input.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    fuzz_input::fresh_door();
    bbs::config().c.PageLength = in.byte() % 4;   // seconds
    fuzz_input::put("PAGE.RA", in.rest);
    const uint64_t began = platform::sim.elapsed_ms;
    if (chat::page_sysop("AaCc\x1B", " ", fuzz_input::dir() + "PAGE.RA") != 0) std::abort();
    // The paging time, plus at most one step of the longest kind.
    if (platform::sim.elapsed_ms - began > 1000u * bbs::config().c.PageLength + 656'000) std::abort();
    if (platform::sim_speaker_on()) std::abort();
    return 0;
}
