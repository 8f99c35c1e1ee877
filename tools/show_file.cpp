// velk-bbs show: any file of the system directory printed back as named
// fields, above all the EXITINFO.BBS the door wrote back.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/records.h"
#include "bbs/language.h"
#include "posix/dosfile.h"
#include "tools/bbs.h"

namespace velk::tools {

namespace {

// The text goes through %s and not in as the format, so a percent sign in a caller's name or a
// prompt prints as it stands.
void put(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// give for bytes above 127.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Low byte first: the bytes 34 12 hex give 1234 hex. A word that is not wholly inside the data
// reads as 0, so callers may ask for any position in a short or empty file.
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return at + 1 < b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// One record, every named field; a password is never printed.
void show_record(const std::vector<uint8_t>& bytes, size_t at, size_t size, std::span<const field> table,
                 const std::string& prefix = "") {
    // Works on a zero-filled copy of the full record size, so the table's fields can be read at
    // their offsets even when the file ends early; what is absent shows as zero or empty.
    std::vector<uint8_t> record(size, 0);
    // The test comes before the subtraction, which is unsigned and would wrap to a huge length if
    // at lay past the end.
    if (at < bytes.size()) std::memcpy(record.data(), bytes.data() + at, std::min(size, bytes.size() - at));
    for (const field& f : table) {
        if (std::strcmp(f.name, "Password") == 0) {
            // The first byte of the field holds the text's length. It is capped at the field's
            // width, so a damaged byte of 200 in a field 15 wide reports 15.
            const size_t len = std::min<size_t>(record[f.offset], f.width);
            put("; " + prefix + "Password: " + (len ? std::to_string(len) + " characters, not shown" : "empty"));
        } else {
            put(prefix + f.name + " = " + field_value(record.data(), f));
        }
    }
}

void show_size(const std::vector<uint8_t>& bytes, size_t record) {
    std::string line = "; " + std::to_string(bytes.size()) + " bytes";
    // Both differences are checked by comparison first, since the sizes are unsigned. A file of
    // exactly one record gets the byte count alone.
    if (bytes.size() < record) line += ", short: the rest reads as zero";
    if (bytes.size() > record) line += ", " + std::to_string(bytes.size() - record) + " after the record";
    put(line);
}

// Prints the whole records only, numbered from 1, and counts a partial one at the end without
// showing it. With records of 104 bytes a file of 250 gives 2 records and 42 bytes left over. The
// size must not be 0, as it is a divisor here and the step of the loop.
void show_records(const std::vector<uint8_t>& bytes, size_t size, std::span<const field> table, const char* what) {
    put("; " + std::to_string(bytes.size() / size) + " " + what + " of " + std::to_string(size) + " bytes" +
        (bytes.size() % size ? ", " + std::to_string(bytes.size() % size) + " bytes left over" : ""));
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        show_record(bytes, at, size, table, "[" + std::to_string(at / size + 1) + "] ");
}

std::vector<std::string> text_lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    // Byte 26 is Ctrl-Z, the DOS end-of-text mark; it and whatever follows are ignored.
    for (size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // CR LF counts as one line end, while a lone CR or a lone LF is one by itself. So A,
            // CR LF, CR LF, B gives three lines: A, an empty one, and B. Empty lines must be kept,
            // because show_dorinfo tells its values apart by line number.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(bytes[i]);
        }
    }
    // Keeps a last line that has no line end. When the text does end with one, nothing is pending
    // and no extra empty line appears.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void show_dorinfo(const std::vector<uint8_t>& bytes) {
    static const char* const names[] = {"SystemName",  "SysopFirstName", "SysopLastName", "ComPort",
                                        "Speed",    "WantsChat",      "FirstName",     "LastName",
                                        "Location", "Graphics",       "SecurityLevel", "TimeLeft"};
    const std::vector<std::string> lines = text_lines(bytes);
    // Line i belongs to name i, so the order of the names is the file's format. A file with too
    // few lines still prints every name, the later ones empty.
    for (size_t i = 0; i < std::size(names); ++i)
        put(std::string(names[i]) + " = " + (i < lines.size() ? escape_text(lines[i]) : ""));
    if (lines.size() > std::size(names)) put("; " + std::to_string(lines.size() - std::size(names)) + " more lines");
}

// The numbers of a LIMITS.CTL line, a short line repeating its last one.
void show_limits(const std::vector<uint8_t>& bytes) {
    static const char* const names[] = {"Level", "Daily", "Local/300", "1200", "2400", "4800", "9600"};
    for (std::string line : text_lines(bytes)) {
        // Cuts off a comment from the semicolon on. Without one, find gives npos and substr keeps
        // the whole line.
        line = line.substr(0, line.find(';'));
        std::vector<std::string> words;
        // Splits at runs of spaces. At the last word end is npos: substr then takes the rest, and
        // the next search from npos finds nothing and ends the loop.
        for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
            const size_t end = line.find(' ', at);
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        // Blank and comment-only lines stop here, which also keeps words.size() - 1 below from
        // wrapping.
        if (words.empty()) continue;
        std::string out;
        // A line "10 60 300" prints Level 10, Daily 60, Local/300 300, and 300 again for 1200 up
        // to 9600. Words beyond the seventh are not shown.
        for (size_t k = 0; k < std::size(names); ++k)
            out += std::string(k ? ", " : "") + names[k] + " " + escape_text(words[std::min(k, words.size() - 1)]);
        put(out);
    }
}

// Prompts as the door finds them: index word w is file position
// w - (w div 256) + 1, a prompt runs to the byte before the next one's
// separator, the last to the end of the file.
void show_ral(const std::vector<uint8_t>& bytes) {
    const uint16_t count = word_at(bytes, 0);
    put("PromptCount = " + std::to_string(count));
    auto position = [&](uint16_t w) { return static_cast<uint16_t>(w - w / 256 + 1); };
    // The counter is wider than count on purpose: a 16-bit one could never exceed a count of 65535
    // and the loop would not end.
    for (uint32_t n = 1; n <= count; ++n) {
        // Word 0 of the file is the count, so the index word of prompt n lies at byte 2 * n.
        const size_t s = position(word_at(bytes, 2 * n));
        // The last prompt has no successor, so an end one past the file stands in for it; the
        // length below then comes out as size - s.
        const size_t e = n == count ? bytes.size() + 1 : position(word_at(bytes, 2 * n + 2));
        // With s = 10 and e = 16 the length is 5: bytes 10 to 14 are text and byte 15 is the
        // separator. Only the low byte is kept, so the length stays within 0 to 255 even when a
        // damaged index puts e before s.
        const size_t len = (e - s - 1) & 0xFF;
        std::string text;
        for (size_t i = s; i < s + len && i < bytes.size(); ++i) text += static_cast<char>(bytes[i]);
        while (!text.empty() && (text.back() == 0 || static_cast<uint8_t>(text.back()) == 255)) text.pop_back();
        // An empty prompt is left out, but the numbers still follow the index, so gaps in the
        // output are normal.
        if (!text.empty()) put("Prompt " + std::to_string(n) + " = " + escape_text(text));
    }
}

void show_lines(const std::vector<uint8_t>& bytes, const char* name) {
    int n = 0;
    for (const std::string& line : text_lines(bytes)) put(std::string(name) + " " + std::to_string(++n) + " = " + escape_text(line));
}

}  // namespace

// Reads the whole file into memory first, then picks the layout by file name alone. Returns 0 when
// shown, or 1 with a message on stderr.
int show_file(const std::string& path) {
    platform::dos_file f;
    int result = platform::dos_open(f, path, platform::open_read | platform::share_deny_write);
    if (result != platform::io_ok) {
        std::fprintf(stderr, "velk-bbs: cannot open %s (I/O error %d)\n", path.c_str(), result);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t got = 0;
    // A successful read of 0 bytes is the end of the file. The loop stops on an error too, so
    // result has to be looked at afterwards to tell the two apart.
    while ((result = platform::dos_read(f, buf, sizeof buf, got)) == platform::io_ok && got > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    if (result != platform::io_ok) {
        std::fprintf(stderr, "velk-bbs: cannot read %s (I/O error %d)\n", path.c_str(), result);
        return 1;
    }

    // Only the last part of the path counts, and in upper case, so exitinfo.bbs in any directory
    // is recognised.
    const std::string name = upper(std::filesystem::path(path).filename().string());
    if (name == "EXITINFO.BBS") {
        show_size(bytes, bbs::exitinfo_size);
        show_record(bytes, 0, bbs::exitinfo_size, exitinfo_fields());
    } else if (name == "CONFIG.RA") {
        show_size(bytes, bbs::config_size);
        show_record(bytes, 0, bbs::config_size, config_fields());
    } else if (name.starts_with("DORINFO") && name.ends_with(".DEF")) {
        show_dorinfo(bytes);
    } else if (name == "LIMITS.CTL") {
        show_limits(bytes);
    } else if (name == "LANGUAGE.RA") {
        show_records(bytes, bbs::language_record_size, language_fields(), "languages");
    } else if (name.ends_with(".RAL")) {
        show_ral(bytes);
    } else if (name == "USERON.BBS") {
        show_records(bytes, 104, useron_fields(), "callers on line");
    } else if (name == "USERS.BBS") {
        put("Records = " + std::to_string(bytes.size() / 158));
        for (size_t at = 0; at + 158 <= bytes.size(); at += 158) {
            // Byte 0 of a record is the name's length and the text starts at byte 1; the cap of 35
            // keeps it inside the name. Nothing else of the record is printed.
            const size_t len = std::min<size_t>(bytes[at], 35);
            put("[" + std::to_string(at / 158 + 1) + "] Name = " +
                escape_text(std::string(reinterpret_cast<const char*>(&bytes[at + 1]), len)));
        }
    } else if (name == "MSGINFO.BBS") {
        put("LowMsg = " + std::to_string(word_at(bytes, 0)));
        put("HighMsg = " + std::to_string(word_at(bytes, 2)));
        put("TotalMsgs = " + std::to_string(word_at(bytes, 4)));
    } else if (name == "PAGESTAT.RA") {
        const std::vector<std::string> lines = text_lines(bytes);
        put("PageStat = " + (lines.empty() ? std::string() : escape_text(lines[0])));
    } else if (name == "PAGE.RA") {
        show_lines(bytes, "Line");
    } else {
        std::fprintf(stderr, "velk-bbs: do not know how to show %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace velk::tools
