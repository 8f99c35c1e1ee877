// The fuzz targets of fuzz/ as part of every test run: each gets its seeds
// and a few thousand pseudo-random variations of them (a fixed seed, so a
// failure comes back the same), with the same checks it makes under
// libFuzzer. The long runs are libFuzzer's (configure with -DVELK_FUZZ=ON).
// The library's own bounds checks on, so an input reader that steps past
// its input stops here instead of reading on.
#define _GLIBCXX_ASSERTIONS 1
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Each target defines the same entry point, which would clash in one translation unit. The macro
// gives it a name of its own while its file is included, and the #undef frees the name for the
// next one.
#define LLVMFuzzerTestOneInput fuzz_dropfiles_one
#include "fuzz/fuzz_dropfiles.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_sysconfig_one
#include "fuzz/fuzz_sysconfig.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_language_one
#include "fuzz/fuzz_language.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_ctl_one
#include "fuzz/fuzz_ctl.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_telnet_one
#include "fuzz/fuzz_telnet.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_keys_one
#include "fuzz/fuzz_keys.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_tune_one
#include "fuzz/fuzz_tune.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_esc_one
#include "fuzz/fuzz_esc.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_drop_search_one
#include "fuzz/fuzz_drop_search.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_command_line_one
#include "fuzz/fuzz_command_line.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_charset_one
#include "fuzz/fuzz_charset.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_sysop_keys_one
#include "fuzz/fuzz_sysop_keys.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_console_one
#include "fuzz/fuzz_console.cpp"

using namespace velk;
#undef LLVMFuzzerTestOneInput

namespace {

using namespace std::string_literals;
using target = int (*)(const uint8_t*, size_t);

// Low byte first: 3186 is 0x0C72 and becomes 0x72, 0x0C. Bits above the sixteenth are dropped, so
// a length must stay below 65536 to match the bytes after it.
std::string le16(size_t n) { return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF)}; }
// A length and then the bytes, the form in which several seeds pack more than one text into a
// single input.
std::string piece(const std::string& bytes) { return le16(bytes.size()) + bytes; }
std::string console_message(char type, const std::string& payload) {
    std::string m;
    // Uses the program's own message writer, so the console seeds follow its framing without
    // repeating it here.
    platform::append_message(m, type, payload);
    return m;
}

// Inputs shaped as the targets read them, with records of the BBS's sizes.
std::vector<std::string> seeds_of(const std::string& name) {
    // The sizes come from the program's constants, so the records keep their full length if those
    // change. The contents are only filler.
    const std::string exitinfo(bbs::exitinfo_size, 'x'), record(bbs::language_record_size, '\x05');
    const std::string dorinfo = "Velk BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nCaller\r\nOslo\r\n1\r\n100\r\n30\r\n";
    if (name == "dropfiles")
        return {"\x07" + le16(exitinfo.size()) + exitinfo + le16(dorinfo.size()) + dorinfo + std::string(104, '\x01'),
                "\x06" + le16(0) + le16(dorinfo.size()) + dorinfo};
    // The length written before the block of zeros is the block's own, 3186; change both together,
    // or the text after it is read from the wrong place.
    if (name == "sysconfig")
        return {"\x03" + le16(100) + le16(2400) + le16(10) + le16(3186) + std::string(3186, '\0') +
                "5 10 5 5 5 5 5\r\n100 60 0 0 0 0 0\r\n"};
    if (name == "language")
        return {std::string("\x01\x01") + le16(record.size()) + record + "\x02\x00\x05\x00\x08\x00Yes\0No"s};
    if (name == "ctl") return {"SYSNAME = Velk\r\nDRIVE_1 = C ; the root\r\n\r\n;NOPAGE = YES\r\n"};
    // The literal is split after \x05 because a hex escape takes every hex digit that follows, and
    // a and b are such digits. The s suffix keeps the bytes after a NUL, where a plain C string
    // would end.
    if (name == "telnet") return {"\x05" "ab\r\n\xFF\xFB\x01\xFF\xFA\x18\x00" "xterm\xFF\xF0\r\x00\xFF\xFF"s};
    if (name == "tune") return {"\x02TONE 600 30\r\nWAIT 10\r\ntone 800 30 ; up\r\nTONE 440\r\n"};
    if (name == "drop_search") {
        const std::string door32 = "2\r\n7\r\n115200\r\nA BBS\r\n14\r\nFord Prefect\r\nIx\r\n80\r\n50\r\n1\r\n3\r\n";
        const std::string doorsys = "COM2:\r\n19200\r\n8\r\n4\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nArthur Dent\r\n";
        const std::string files = piece(exitinfo) + piece(door32) + piece(doorsys) + piece(dorinfo);
        return {"\x02\x00" + files, "\x24\x00" + files, "\x08\x01" + files, "\x06\x02" + files, "\x04\x06" + files};
    }
    // The arguments are separated by NULs, hence the s suffix. The break before 3 matters too: \03
    // would be read as one octal escape instead of a NUL and the digit.
    if (name == "command_line")
        return {"--node\0" "3\0--utf8\0--link=telnet:stdio\0/tmp/door32.sys"s, "--drives=C=/\0--sysop-tty\0none\0--\0-"s, "--nod=3"};
    // The bytes after the counted piece are UTF-8: two whole characters, then \xC3\x28, a lead
    // byte without its continuation byte.
    if (name == "charset") return {"\x05" + piece("\x01 caf\x82 \xB0\xDB\xC9\x16\x01\x9F\x19\xC4\x05\r\n") + "\xC3\xA9 \xE2\x96\x91 \xC3\x28"};
    if (name == "sysop_keys") return {"\x01\x1B[A\x1Bx\x1BOP\x1B[11~\x1B[[A\x1B\x1B\xC3\xA9" "a\r", "\x03\x1B[1;5C\x1B"};
    // The s suffix on the first byte is needed: as a plain C string "\x00" would be empty and add
    // nothing.
    if (name == "console")
        return {"\x00"s +
                    piece(console_message('H', "1 attach") + console_message('W', "80 25") + console_message('L', "1") +
                          console_message('K', "\x1B[Aa")) +
                    piece(console_message('H', "1 control") + console_message('S', "\x1B[2Jhi") + console_message('E', "bye")) +
                    "\x03\x2C\x01\x05" + piece("Arthur\tDent") + piece("Oslo\x1B]52") + piece("menu") + piece("\x07"),
                "\x01"s + piece(console_message('H', "1 list")) + piece(console_message('N', "node=1"))};
    if (name == "esc") return {"\x1B[1;33mA\x1B[?25l\x1B[0 D\x1BOP\x1B[[A\x1B[1;5C\x1BP1|x\x1B\\\x1B]0;t\x07\x1B[12\rz\x1B" "5m"};
    // Reached by keys, the one name in the table without a branch above. A new target that gets no
    // branch would silently run on these bytes too.
    return {"\x1B[A\x1B[B\x05\x18\x13\x04" "ab\r\x1B\x00H"s};
}

// The seeds, then variations: bytes changed, inserted and cut.
void run_target(const std::string& name, target one, int variations) {
    // The generator starts afresh for each target, so adding or reordering targets does not change
    // the variations another one gets.
    std::mt19937 random(0x5EED);
    const std::vector<std::string> seeds = seeds_of(name);
    // The unchanged seeds go first, so a target that fails on well-formed input shows it before
    // any variation is made.
    for (const std::string& s : seeds) one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    for (int i = 0; i < variations; ++i) {
        // A copy, so the edits of one round do not carry over to the next. Between one and eight
        // edits pile up on it.
        std::string input = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // Worked out again for each edit, since the one before may have changed the length or
            // left nothing. An empty input gives 0, which avoids a modulo by zero and is still a
            // valid place to insert or erase.
            const size_t at = input.empty() ? 0 : random() % input.size();
            switch (random() % 4) {
            case 0:
                if (!input.empty()) input[at] = static_cast<char>(random());
                break;
            // Inserts a run of 1 to 16 copies of one byte, which shifts what follows away from the
            // lengths written before it.
            case 1: input.insert(at, 1 + random() % 16, static_cast<char>(random())); break;
            // Cuts up to 31 bytes; erase stops at the end of the input, so a cut near the end is
            // just shorter. A draw of 0 removes nothing.
            case 2: input.erase(at, random() % 32); break;
            default:
                // Puts in one of eight bytes that mean something to the readers, such as NUL, line
                // ends, escape and \xFF, which random bytes would hit less often. The modulo must
                // equal their number: 8 reaches the last one and not the literal's closing NUL.
                if (!input.empty()) input[at] = "\0\r\n\x1A\x1B;=\xFF"[random() % 8];
                break;
            }
        }
        one(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

TEST(FuzzTargets, RunOnSeedsAndVariations) {
    // The name picks the seeds in seeds_of and must match its spelling there. Thirteen targets
    // with 2000 variations each make 26000 runs besides the seeds.
    const struct {
        const char* name;
        target one;
    } targets[] = {{"dropfiles", fuzz_dropfiles_one}, {"sysconfig", fuzz_sysconfig_one},
                   {"language", fuzz_language_one},   {"ctl", fuzz_ctl_one},
                   {"telnet", fuzz_telnet_one},       {"keys", fuzz_keys_one},
                   {"tune", fuzz_tune_one},           {"esc", fuzz_esc_one},
                   {"drop_search", fuzz_drop_search_one}, {"command_line", fuzz_command_line_one},
                   {"charset", fuzz_charset_one},     {"sysop_keys", fuzz_sysop_keys_one},
                   {"console", fuzz_console_one}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        // A failed check aborts the program: getting to the end is the test.
        run_target(t.name, t.one, 2000);
    }
}

}  // namespace
