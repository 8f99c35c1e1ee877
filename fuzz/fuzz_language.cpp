// Any LANGUAGE.RA and .RAL language file: the door picks the caller's
// language and fetches every prompt, each at most 255 characters, and
// never reads outside its buffers.
#include <cstring>

#include "fuzz_input.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    fuzz_input::fresh_door();
    const uint8_t flags = in.byte();
    bbs::session().d.LanguageNumber = in.byte();
    std::string table(in.piece());
    const std::string_view ral = in.rest;
    // Most records name our language file, so its reader gets the bytes.
    if (flags & 1) {
        for (size_t at = 0; at + bbs::language_record_size <= table.size(); at += bbs::language_record_size) {
            bbs::language_record r;
            std::memcpy(&r, table.data() + at, sizeof r);
            r.RalFileName.set(fuzz_input::dir() + "F.RAL");
            std::memcpy(table.data() + at, &r, sizeof r);
        }
    }
    fuzz_input::put("LANGUAGE.RA", table);
    fuzz_input::put("F.RAL", ral);

    fuzz_input::may_halt([] { bbs::select_language(); });
    const uint16_t last = std::min<uint16_t>(bbs::language().PromptCount, 400);
    for (uint16_t n = 0; n <= last + 1; ++n)
        if (bbs::get_prompt(n).size() > 255) std::abort();
    bbs::get_prompt(0xFFFF);
    bbs::close_language();
    return 0;
}
