// Any VELK.CTL: the line reader takes it apart line by line, stops at its
// end or ends the program with its report on a malformed line, and never
// gives a key or value longer than a text can hold.
#include "app/control_file.h"
#include "fuzz_input.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::fresh_door();
    fuzz_input::put("VELK.CTL", std::string_view(reinterpret_cast<const char*>(data), size));
    app::ctl_file f;
    if (app::ctl_open(f, fuzz_input::dir() + "VELK.CTL") != platform::io_ok) std::abort();
    fuzz_input::may_halt([&] {
        uint16_t line_no = 0, previous = 0;
        std::string key, value;
        // Every call takes at least one line: the loop ends with the file.
        for (size_t calls = 0; calls <= size + 1; ++calls) {
            if (app::read_ctl_line(f, line_no, key, value)) return;
            if (key.empty() || key.size() > 255 || value.size() > 255) std::abort();
            if (line_no <= previous && previous != 0xFFFF) std::abort();
            previous = line_no;
        }
        std::abort();   // more keys than lines
    });
    return 0;
}
