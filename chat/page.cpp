#include "chat/page.h"

#include <string>

#include "chat/chat.h"
#include "common/text.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/pc.h"
#include "supervise/keys.h"

namespace velk::chat {

namespace {

// A number of the tune file; anything that is not a 16-bit number counts as 0.
uint16_t tune_number(std::string_view text) {
    int32_t n = common::text_to_int(text);
    return n >= 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
}

bool in_set(std::string_view set, uint8_t key) {
    return set.find(static_cast<char>(key)) != std::string_view::npos;
}

// The supervised pause takes 16-bit milliseconds; a long tune step must not
// wrap into a short one, so it is waited for in pieces.
void pause_hundredths(uint16_t duration) {
    uint32_t ms = 10u * duration;
    while (ms > 0) {
        uint16_t piece = ms > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(ms);
        supervise::supervised_delay(piece);
        ms -= piece;
    }
}

// Scroll Lock lets the sysop silence the page; it still takes its time, which
// is what measures the paging time.
void play_tone(uint16_t frequency, uint16_t duration) {
    if (!platform::pc.shift_flags().scroll_lock) platform::pc.sound(frequency);
    pause_hundredths(duration);
    platform::pc.nosound();
}

struct tune_source {
    platform::text_file file;
    std::string name;
    bool open = false;

    // Opening again starts the tune over.
    bool try_open(const std::string& n) {
        name = n;
        open = platform::text_open_read(file, name) == platform::io_ok;
        return open;
    }
};

}  // namespace

// "TONE frequency duration" or "WAIT duration", any case; every other line
// is skipped. The duration of a TONE ends at a blank or a semicolon, so a
// comment may follow it.
tune_step parse_tune_line(std::string_view raw) {
    std::string line = common::upper_text(common::trim(raw));
    tune_step s;
    bool tone = line.starts_with("TONE ");
    if (!tone && !line.starts_with("WAIT ")) return s;
    std::string rest = common::trim(line.substr(5));
    size_t blank = rest.find(' ');
    uint16_t first = tune_number(rest.substr(0, blank));
    if (!tone) {
        s.kind = tune_kind::wait;
        s.duration = first;
        return s;
    }
    s.kind = tune_kind::tone;
    s.frequency = first;
    if (blank != std::string::npos) {
        size_t start = rest.find_first_not_of(' ', blank);
        size_t end = rest.find_first_of(" ;", start);
        s.duration = tune_number(rest.substr(start, end - start));
    }
    return s;
}

uint8_t page_sysop(std::string_view sysop_keys, std::string_view caller_keys,
                   std::string_view tune_file) {
    tune_source tune;
    std::string name = common::trim(tune_file);
    if (name.empty() || !tune.try_open(name)) tune.try_open(bbs::config().SystemDirectory + "PAGE.RA");

    auto answered = [&](uint8_t key) { return in_set(sysop_keys, key) || in_set(caller_keys, key); };
    const uint16_t paging_seconds = bbs::config().c.PageLength;
    uint32_t elapsed = 0;       // hundredths actually played or waited
    uint32_t pass_began = 0;    // elapsed when this pass over the tune began
    uint8_t key = 0;
    uint16_t frequency = 0;

    state().page_ringing = true;
    while (!answered(key) && elapsed / 100 < paging_seconds) {
        tune_step s;
        if (tune.open) {
            std::string line;
            platform::text_read_line(tune.file, line, 255);
            s = parse_tune_line(line);
            if (s.kind == tune_kind::skipped && platform::text_eof(tune.file)) {
                // A tune without a single step still must not spin.
                s.kind = tune_kind::wait;
                s.duration = 25;
            }
        } else {
            // The built-in alarm: 600, 800, 1000 Hz and again, 0.3 s each.
            s.kind = tune_kind::tone;
            s.frequency = frequency == 600 ? 800 : frequency == 800 ? 1000 : 600;
            s.duration = 30;
        }

        if (s.kind == tune_kind::tone) {
            frequency = s.frequency;
            play_tone(s.frequency, s.duration);
            elapsed += s.duration;
        } else if (s.kind == tune_kind::wait) {
            pause_hundredths(s.duration);
            elapsed += s.duration;
        }

        if (tune.open && platform::text_eof(tune.file)) {
            // A pass whose steps all took no time ("TONE 440" without its
            // duration) waits like a tune without a step, so the paging
            // time still runs out and the page does not spin.
            if (elapsed == pass_began) {
                pause_hundredths(25);
                elapsed += 25;
            }
            pass_began = elapsed;
            // The tune repeats until the page ends.
            tune.try_open(tune.name);
        }

        while (!answered(key) && supervise::key_poll()) {
            key = supervise::key_get();
            if (key == 0) supervise::key_get();
            bool from_sysop = supervise::keys().last_key_local;
            if (!in_set(from_sysop ? sysop_keys : caller_keys, key)) key = 0;
        }
    }
    state().page_ringing = false;
    return answered(key) ? key : 0;
}

}  // namespace velk::chat
