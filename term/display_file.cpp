#include "term/display_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "link/link.h"
#include "posix/dosfile.h"
#include "pc/halt.h"
#include "term/key_slots.h"
#include "term/output.h"
#include "term/sending.h"
#include "term/terminal.h"

namespace velk::term {

namespace {

// Keys are looked at between pieces: a file with stop keys or pages goes a
// buffer's worth at a time, any other a stretch at a time.
constexpr size_t piece_size = device_buffer_size;
constexpr size_t block_size = 65536;  // the file is read this much at a time
constexpr size_t sauce_size = 128;
// The most of a display file that is shown: far more than any screen or
// animation a BBS shows, and a bound on what a broken or hostile file of
// any size can make the door send.
constexpr int64_t display_read_limit = int64_t{16} << 20;
const char default_more_prompt[] = "YN= Continue? [Yep/nope/=]";

constexpr uint8_t display_open_mode = platform::open_read | platform::share_deny_write;

// The first form of the file that opens, in the order of the directories and
// of the caller's emulations. A plain name is looked up in the listings of
// the directories, read once a call; only when none of them has it are they
// read again, for a file put there since.
bool open_display_file(std::string_view base, platform::dos_file& f) {
    const std::string dirs[display_search_state::directories] = {
        common::add_backslash(bbs::language_text_path()),
        bbs::session().program_directory,
        std::string(),
        common::add_backslash(bbs::config().c.TextFilesPath.str()),
    };
    std::vector<std::string> forms;
    if (terminal().avatar) forms.push_back(std::string(base) + ".AVT");
    if (terminal().ansi) forms.push_back(std::string(base) + ".ANS");
    forms.push_back(std::string(base) + ".ASC");
    auto try_open = [&f](const std::string& name) {
        return platform::dos_open(f, name, display_open_mode) == platform::io_ok;
    };
    if (base.find_first_of("\\/:") != std::string_view::npos) {
        for (const std::string& dir : dirs)
            for (const std::string& form : forms)
                if (try_open(dir + form)) return true;
        return try_open(std::string(base));
    }
    display_search_state& search = display_search();
    for (const bool again : {false, true}) {
        for (size_t i = 0; i < std::size(dirs); ++i) {
            platform::dos_listing& l = search.dirs[i];
            if (again || !search.read[i] || l.dos_dir != dirs[i]) {
                platform::dos_read_listing(dirs[i], l);
                search.read[i] = true;
            }
            for (const std::string& form : forms) {
                const std::string path = platform::dos_listed_path(l, form);
                if (!path.empty() && platform::dos_open_listed(f, path, display_open_mode) == platform::io_ok)
                    return true;
            }
        }
    }
    return try_open(std::string(base));
}

void check(int rc) {
    if (rc != platform::io_ok) platform::run_error(rc);
}

// How much of the file is screen. Art usually ends in a ^Z, an optional
// comment block and a 128-byte SAUCE record: metadata that would show as
// garbage, so such a file ends at its ^Z (or, lacking one, before the
// metadata). Any other file is shown whole (display_read_limit bounds
// both).
struct extent {
    int64_t limit = 0;
    bool stop_at_eof_mark = false;
};

extent screen_extent(platform::dos_file& f) {
    extent e;
    check(platform::dos_size(f, e.limit));
    if (e.limit < static_cast<int64_t>(sauce_size)) return e;
    uint8_t rec[sauce_size];
    size_t got = 0;
    check(platform::dos_read_at(f, e.limit - static_cast<int64_t>(sauce_size), rec, sauce_size, got));
    if (got != sauce_size || std::memcmp(rec, "SAUCE00", 7) != 0) return e;
    e.stop_at_eof_mark = true;
    e.limit -= static_cast<int64_t>(sauce_size);
    const int64_t comment = e.limit - 5 - 64 * int64_t{rec[104]};
    if (rec[104] > 0 && comment >= 0) {
        char id[5];
        check(platform::dos_read_at(f, comment, id, sizeof id, got));
        if (got == sizeof id && std::memcmp(id, "COMNT", 5) == 0) e.limit = comment;
    }
    return e;
}

// The file read in large blocks and handed out piece by piece, straight out
// of the block, so the pieces (and the keys looked at between them) are the
// same as reading each piece.
struct block_reader {
    platform::dos_file& f;
    std::string block = std::string(block_size, '\0');
    size_t at = 0, held = 0;

    // The next piece, of want bytes at most: none at the end of the file.
    const uint8_t* read(size_t want, size_t& got) {
        if (at == held) {
            check(platform::dos_read(f, block.data(), block.size(), held));
            at = 0;
        }
        got = std::min(want, held - at);
        const auto* piece = reinterpret_cast<const uint8_t*>(block.data()) + at;
        at += got;
        return piece;
    }
};

void write_bytes(const uint8_t* p, size_t n) {
    if (n > 0) write(std::string_view(reinterpret_cast<const char*>(p), n));
}

enum class answer { go_on, stop, non_stop, stop_key };

// The more prompt: its first three characters are the keys for continue,
// stop and non-stop; the caller sees it from its fifth character on.
answer more_prompt(const std::string& prompt) {
    write(std::string_view(prompt).substr(4));
    // A stop key that came while the page or the prompt went out has
    // stopped the output: the prompt is cut short and must not wait, and
    // the key it would eat is the display's result.
    if (output_stopped()) return answer::stop_key;
    const uint8_t keys[3] = {common::upper_char(prompt[0]), common::upper_char(prompt[1]),
                             common::upper_char(prompt[2])};
    answer a;
    for (;;) {
        uint8_t k = common::upper_char(keys_above().get());
        if (k == 0) {
            keys_above().get();
            continue;
        }
        if (k == 13) k = keys[0];
        if (k == keys[0]) a = answer::go_on;
        else if (k == keys[1]) a = answer::stop;
        else if (k == keys[2]) a = answer::non_stop;
        else continue;
        break;
    }
    for (size_t i = 4; i < prompt.size(); ++i) write("\b \b");
    return a;
}

}  // namespace

uint8_t term_show_file(std::string_view base_name, std::string_view stop, bool paging) {
    platform::dos_file f;
    if (!open_display_file(base_name, f)) return 1;
    extent ext = screen_extent(f);
    ext.limit = std::min(ext.limit, display_read_limit);
    const int screen_length = terminal().screen_length;
    // Paging needs at least two lines to make progress.
    if (screen_length < 2) paging = false;
    // The language file is read for the prompt only where it may be asked.
    std::string more = paging ? bbs::get_prompt(68) : std::string();
    if (more.size() < 4) more = default_more_prompt;  // a prompt without its keys cannot be answered
    more.resize(std::min<size_t>(more.size(), 80));

    set_stop_keys(stop);
    block_reader reader{f};
    int line = 1, column = 1;
    const size_t piece = stop_keys().empty() && !paging ? stretch_size : piece_size;
    const uint8_t* buf = nullptr;
    size_t pos = 0, len = 0;
    int64_t read_pos = 0;
    bool at_end = ext.limit == 0;
    for (;;) {
        if (at_end && pos == len) break;
        if (!stop_keys().empty() && stop_requested()) break;
        if (pos == len) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(piece, ext.limit - read_pos));
            size_t got = 0;
            buf = reader.read(want, got);
            read_pos += static_cast<int64_t>(got);
            pos = 0;
            len = got;
            if (ext.stop_at_eof_mark) {
                const void* mark = std::memchr(buf, 26, len);
                if (mark) {
                    len = static_cast<size_t>(static_cast<const uint8_t*>(mark) - buf);
                    read_pos = ext.limit;
                }
            }
            if (got == 0 || read_pos >= ext.limit) at_end = true;
        }
        if (!paging) {
            write_bytes(buf + pos, len - pos);
            pos = len;
            continue;
        }
        const size_t start = pos;
        while (pos < len && line < screen_length) {
            const uint8_t c = buf[pos++];
            if (column == 80) {
                ++line;
                column = 0;
                continue;
            }
            switch (c) {
            case 7: break;
            case 8: if (column > 1) --column; break;
            case 10: ++line; break;
            case 12: line = 0; column = 0; break;
            case 13: column = 1; break;
            default: ++column; break;
            }
        }
        write_bytes(buf + start, pos - start);
        if (line >= screen_length) {
            const answer a = more_prompt(more);
            if (a == answer::stop_key) break;
            if (a == answer::go_on) line = 1;
            if (a == answer::non_stop) paging = false;
            if (a == answer::stop) {
                set_stop_keys("");
                return 2;
            }
        }
    }
    // The file and its lock are let go before the wait for the caller's modem.
    platform::dos_close(f);

    uint8_t result = 0;
    if (!stop_keys().empty() && stop_requested()) result = take_stop_key();
    // Let the caller's modem empty its buffer; a stop key may still cut it
    // short, and the call stays supervised meanwhile (a signal, the minutes).
    send_flush();
    if (!terminal().local)
        link::link_drain_output(
            [] {
                if (!stop_keys().empty()) return stop_requested();
                keys_above().poll();
                return false;
            },
            keys_above().ms_until_due);
    if (stop_requested()) result = take_stop_key();
    set_stop_keys("");
    discard_waiting_keys();
    return result;
}

}  // namespace velk::term
