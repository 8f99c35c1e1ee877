// Any bytes from the sysop's terminal or a console through the key
// decoder: it never takes more than it was given, takes everything when
// told to flush, and gives the same keys whether the bytes come at once or
// in pieces of any size, as reads from a terminal cut them.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "pc/keyboard.h"

using velk::platform::decode_keys, velk::platform::pc_key;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    const size_t piece = in.byte() % 16 + 1;
    const std::string_view bytes = in.rest;

    std::vector<pc_key> whole;
    if (decode_keys(bytes, true, whole) != bytes.size()) std::abort();
    if (whole.size() > bytes.size()) std::abort();

    std::vector<pc_key> pieces;
    std::string pending;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        pending.append(bytes.substr(at, piece));
        const size_t used = decode_keys(pending, false, pieces);
        if (used > pending.size()) std::abort();
        pending.erase(0, used);
    }
    if (decode_keys(pending, true, pieces) != pending.size()) std::abort();
    if (pieces != whole) std::abort();
    return 0;
}
