// The C calls over the C++ ones. Whatever ends the call inside one of them
// (a halt, a run-time error) stops at its edge and comes back as VELK_ENDED,
// since unwinding through a caller written in C, Rust or Go is not safe; the
// exit procedure runs in velk_close.
#include <velk/door.h>
#include <velk/door_c.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "common/text.h"
#include "kit/run.h"
#include "kit/state.h"
#include "pc/halt.h"

// What the opaque pointer in door_c.h stands for. velk_open fills it and velk_close deletes it, so
// the texts in info and own last as long as the call does.
struct velk_door {
    std::optional<velk::kit::call> call;  // none when the program holds one
    velk::kit::door_info info;
    velk::kit::options_given own;
    // Set by step when the call ends and never cleared, so each later step on this handle returns
    // VELK_ENDED without running its body.
    bool ended = false;
};

// Puts a C++ node_lock on the heap so that C can hold it by pointer. Deleting this struct destroys
// the node_lock inside it, which is how velk_lock_release lets go.
struct velk_lock {
    velk::kit::node_lock lock;
};

namespace {

using namespace velk;

// The one handle with a call open, or null. velk_open sets it before its first step and velk_close
// clears it; comparing against it is what keeps the program to one open call at a time.
velk_door* open_door = nullptr;

// Runs f as one step of the program; VELK_ENDED when the call ended in it.
template <class F>
int step(velk_door* d, F f) {
    if (d == nullptr) return VELK_INVALID;
    // The pointer is compared before anything is read through it: after velk_close has freed a
    // handle and cleared open_door, using that handle again gives VELK_NOT_OPEN, not a read of
    // freed memory.
    if (d != open_door) return VELK_NOT_OPEN;
    if (d->ended) return VELK_ENDED;
    int result = VELK_OK;
    auto run = [&] { result = f(); };
    // run_part takes a plain function and a void pointer, so a lambda without captures casts the
    // pointer back to the type of run and calls it. That lets one template carry a body with any
    // captures.
    const bool went_on =
        platform::run_part([](void* data) { (*static_cast<decltype(run)*>(data))(); }, &run);
    if (!went_on) {
        // f did not finish, so result still holds its initial VELK_OK and must not be returned.
        // The flag makes the ending stick for the calls that follow.
        d->ended = true;
        return VELK_ENDED;
    }
    return result;
}

// Copies text into out with its room; truncated says so.
int copy_out(std::string_view text, char* out, size_t size) {
    if (out == nullptr || size == 0) return VELK_INVALID;
    // One byte of the room is kept for the terminator: "Hello" with size 4 gives n = min(5, 3) =
    // 3, so out holds "Hel" and the result is VELK_TRUNCATED, while size 6 takes it whole.
    // Refusing size 0 above keeps size - 1 from wrapping round.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n < text.size() ? VELK_TRUNCATED : VELK_OK;
}

// Replaces NULL only; an empty string stays empty. The view borrows the text, so it must not be
// kept past the life of s.
std::string_view text_or(const char* s, std::string_view otherwise) { return s ? std::string_view(s) : otherwise; }

}  // namespace

extern "C" {

const char* velk_kit_version(void) { return kit::version(); }
int velk_kit_version_number(void) { return kit::version_number(); }

// The texts are literals, so the caller must not free them. A number outside the enum still gets a
// text.
const char* velk_result_text(int result) {
    switch (result) {
    case VELK_OK: return "ok";
    case VELK_ENDED: return "the call has ended";
    case VELK_INVALID: return "invalid argument";
    case VELK_NOT_OPEN: return "no call open on this handle";
    case VELK_TRUNCATED: return "text cut to the room given";
    case VELK_NOT_FOUND: return "not found";
    case VELK_FAILED: return "failed (see the log)";
    default: return "unknown result";
    }
}

// Copies info into a new handle, lets kit::prepare deal with the command line, then runs
// kit::start as the first step. Until release, the unique_ptr frees the handle on every early
// return, and *door stays NULL on each failure after the pointer check.
int velk_open(int argc, char** argv, const velk_door_info* info, velk_door** door, int* exit_code) {
    // info is tested before its fields are read. Options may be NULL only when option_count is 0,
    // since the loop below reads that many entries.
    if (info == nullptr || door == nullptr || exit_code == nullptr || info->name == nullptr ||
        info->version == nullptr || (info->option_count > 0 && info->options == nullptr) || info->option_count < 0)
        return VELK_INVALID;
    *door = nullptr;
    *exit_code = 0;
    if (open_door != nullptr) return VELK_NOT_OPEN;
    auto d = std::make_unique<velk_door>();
    // The optional texts go through text_or so that NULL becomes "". Each view covers a whole C
    // string or a literal, so data() is terminated.
    d->info = {.name = info->name,
               .version = info->version,
               .activity = text_or(info->activity, "").data(),
               .command = text_or(info->command, "").data(),
               .about = text_or(info->about, "").data(),
               .notes = text_or(info->notes, "").data(),
               .options = {}};
    for (int i = 0; i < info->option_count; ++i) {
        const velk_option& o = info->options[i];
        if (o.name == nullptr) return VELK_INVALID;
        d->info.options.push_back({o.name, o.takes_value != 0, text_or(o.help, "").data()});
    }
    // The call object is made inside the handle and so lives until velk_close deletes the handle,
    // after end_program has run.
    if (!kit::call_served()) d->call.emplace();
    // A value here is an exit code, such as 0 after --help or 2 after a mistake. begin_program has
    // not run and open_door is still null, so the handle is simply dropped, without velk_close.
    if (const auto code = kit::prepare(argc, argv, d->info, d->own)) {
        *exit_code = *code;
        return VELK_ENDED;
    }
    platform::begin_program();
    // Has to come before step, which refuses a handle other than open_door.
    open_door = d.get();
    // If the call ends while starting, it is closed here, and velk_close supplies the exit code.
    // The pointer is released first because velk_close deletes it; keeping it in d would free it
    // twice.
    if (step(d.get(), [&] {
            kit::start(d->info);
            return VELK_OK;
        }) != VELK_OK) {
        *exit_code = velk_close(d.release());
        return VELK_ENDED;
    }
    *door = d.release();
    return VELK_OK;
}

// Does not go through step, so the options can still be read after the call has ended, until
// velk_close frees the strings these pointers lead into.
int velk_option_given(velk_door* door, int index, const char** name, const char** value) {
    if (door == nullptr || name == nullptr || value == nullptr) return VELK_INVALID;
    if (door != open_door) return VELK_NOT_OPEN;
    // With two options given, indexes 0 and 1 answer and 2 gives VELK_INVALID, which is where a
    // loop over them stops.
    if (index < 0 || static_cast<size_t>(index) >= door->own.size()) return VELK_INVALID;
    *name = door->own[index].first.c_str();
    *value = door->own[index].second.c_str();
    return VELK_OK;
}

// Leaves the ended flag alone, because a running call and one that has already ended are both
// closed this way.
int velk_close(velk_door* door) {
    if (door == nullptr) return VELK_INVALID;
    if (door != open_door) return VELK_NOT_OPEN;
    // end_program runs while the handle and its call object still exist. Only then is open_door
    // cleared, which lets velk_open be used again, and the handle deleted.
    const int code = platform::end_program();
    open_door = nullptr;
    delete door;
    return code;
}

int velk_end(velk_door* door, int exit_code) {
    // kit::end does not come back, so the body has no return statement and needs its type written
    // out. VELK_ENDED comes from step, which sees that the body was cut short.
    return step(door, [&]() -> int { kit::end(exit_code); });
}

int velk_print(velk_door* door, const char* text) {
    if (text == nullptr) return VELK_INVALID;
    return step(door, [&] {
        kit::print(text);
        return VELK_OK;
    });
}

int velk_printf(velk_door* door, const char* format, ...) {
    if (format == nullptr) return VELK_INVALID;
    va_list args;
    va_start(args, format);
    // Formatted outside step, so that va_end is reached whatever happens to the call. The
    // arguments are in the text before kit::print reads it, so a display code inside an argument
    // works like one in format; velk_literal is for text that should not.
    const std::optional<std::string> text = common::vformat(format, args);
    va_end(args);
    if (!text) return VELK_INVALID;
    return step(door, [&] {
        kit::print(*text);
        return VELK_OK;
    });
}

// Needs no handle and no step, so it works without an open call.
int velk_literal(const char* text, char* out, size_t size) {
    if (text == nullptr) return VELK_INVALID;
    return copy_out(kit::literal(text), out, size);
}

int velk_set_colour(velk_door* door, int foreground, int background) {
    // Ranges are checked ahead of step, so a bad value gives VELK_INVALID even when the call has
    // ended.
    if (foreground < 0 || foreground > 31 || background < -1 || background > 7) return VELK_INVALID;
    return step(door, [&] {
        kit::set_colour(foreground, background);
        return VELK_OK;
    });
}

int velk_move_to(velk_door* door, int column, int row) {
    if (column < 1 || column > 80 || row < 1 || row > 25) return VELK_INVALID;
    return step(door, [&] {
        kit::move_to(column, row);
        return VELK_OK;
    });
}

int velk_where(velk_door* door, int* column, int* row) {
    if (column == nullptr || row == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *column = kit::column();
        *row = kit::row();
        return VELK_OK;
    });
}

int velk_clear_screen(velk_door* door) {
    return step(door, [] {
        kit::clear_screen();
        return VELK_OK;
    });
}

int velk_clear_line(velk_door* door) {
    return step(door, [] {
        kit::clear_line();
        return VELK_OK;
    });
}

int velk_show_file(velk_door* door, const char* name, const char* stop_keys, int pause, int* result) {
    if (name == nullptr || result == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *result = kit::show_file(name, text_or(stop_keys, ""), pause != 0);
        // *result is set in both cases; a missing file is also turned into a return code.
        return *result == kit::file_missing ? VELK_NOT_FOUND : VELK_OK;
    });
}

int velk_prompt(velk_door* door, int number, char* out, size_t size) {
    if (out == nullptr || size == 0 || number < 0 || number > 0xFFFF) return VELK_INVALID;
    return step(door, [&] { return copy_out(kit::prompt(number), out, size); });
}

int velk_key_alt(char letter) { return kit::key_alt(letter); }

int velk_get_key(velk_door* door, const char* allowed, int* key) {
    if (key == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *key = kit::get_key(text_or(allowed, ""));
        return VELK_OK;
    });
}

int velk_wait_for_key(velk_door* door) {
    return step(door, [] {
        kit::wait_for_key();
        return VELK_OK;
    });
}

int velk_input(velk_door* door, char* out, size_t size, int max_length, const char* allowed, int masked) {
    // max_length limits what is typed and size what is kept: with max_length 20 and size 10, a
    // line of 20 characters comes back as its first 9 with VELK_TRUNCATED.
    if (out == nullptr || size == 0 || max_length < 1 || max_length > 126) return VELK_INVALID;
    return step(door, [&] {
        return copy_out(kit::input_line(static_cast<size_t>(max_length), text_or(allowed, ""), masked != 0), out,
                        size);
    });
}

int velk_yes_no(velk_door* door, int default_yes, int* answer) {
    if (answer == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *answer = kit::yes_no(default_yes != 0) ? 1 : 0;
        return VELK_OK;
    });
}

int velk_pause(velk_door* door) {
    return step(door, [] {
        kit::pause();
        return VELK_OK;
    });
}

int velk_wait(velk_door* door, int milliseconds) {
    if (milliseconds < 0) return VELK_INVALID;
    return step(door, [&] {
        kit::wait(milliseconds);
        return VELK_OK;
    });
}

int velk_get_caller(velk_door* door, velk_caller* caller) {
    if (caller == nullptr) return VELK_INVALID;
    return step(door, [&] {
        const kit::caller_info c = kit::caller();
        // The results of these copies are not looked at: a name longer than 35 characters is cut
        // to fit its array, and the call still returns VELK_OK.
        copy_out(c.name, caller->name, sizeof caller->name);
        copy_out(c.handle, caller->handle, sizeof caller->handle);
        copy_out(c.location, caller->location, sizeof caller->location);
        caller->security = c.security;
        caller->minutes_left = c.minutes_left;
        caller->emulation = c.terminal == kit::emulation::avatar ? VELK_AVATAR
                            : c.terminal == kit::emulation::ansi ? VELK_ANSI
                                                                 : VELK_PLAIN;
        caller->utf8 = c.utf8;
        caller->screen_rows = c.screen_rows;
        caller->local = c.local;
        return VELK_OK;
    });
}

// minutes may be negative and has no range check here, because kit::add_minutes keeps the time
// left within 0 to 65535: with 10 minutes left, -30 takes away 10.
int velk_add_minutes(velk_door* door, int minutes) {
    return step(door, [&] {
        kit::add_minutes(minutes);
        return VELK_OK;
    });
}

int velk_set_security(velk_door* door, int level) {
    // Refuses what kit::set_security would clamp: 70000 is VELK_INVALID here and does not become
    // 65000.
    if (level < 0 || level > 65000) return VELK_INVALID;
    return step(door, [&] {
        kit::set_security(level);
        return VELK_OK;
    });
}

int velk_hot_key(velk_door* door, int key, velk_hot_key_proc proc, void* user) {
    // VELK_KEY_EXTENDED alone, scan code 0, is refused too, so the scan codes accepted run from 1
    // to hot_key_slots - 1.
    if (key <= VELK_KEY_EXTENDED || key >= VELK_KEY_EXTENDED + supervise::hot_key_slots) return VELK_INVALID;
    return step(door, [&] {
        if (proc == nullptr) {
            kit::hot_key(key, nullptr);
        } else {
            // The door's calls inside the key stop at their own edge; a call
            // that ended there ends here too, on the kit's side.
            kit::hot_key(key, [door, proc, user] {
                // Only the pointer user is kept, so what it points to must last until the key is
                // freed or given another proc.
                proc(door, user);
                // The nested step has already stopped the ending and handed proc a VELK_ENDED.
                // Halting again with the stored exit code carries it to the outer step, which
                // would otherwise go on with a call that is over.
                if (door->ended) platform::halt(platform::termination.exit_code);
            });
        }
        return VELK_OK;
    });
}

int velk_status_page(velk_door* door, const char* first, const char* second) {
    if (first == nullptr || second == nullptr) return VELK_INVALID;
    return step(door, [&] {
        kit::status_page(first, second);
        return VELK_OK;
    });
}

int velk_show_to_sysop(velk_door* door, const char* line) {
    if (line == nullptr) return VELK_INVALID;
    return step(door, [&] {
        kit::show_to_sysop(line);
        return VELK_OK;
    });
}

int velk_page_sysop(velk_door* door, const char* reason, const char* sysop_keys, const char* caller_keys,
                    const char* tune_file, int* answer) {
    if (reason == nullptr || answer == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *answer = kit::page_sysop(reason, text_or(sysop_keys, "CcAa\x1b"), text_or(caller_keys, " "),
                                  text_or(tune_file, "page.ra"));
        return VELK_OK;
    });
}

int velk_chat(velk_door* door) {
    return step(door, [] {
        kit::chat();
        return VELK_OK;
    });
}

int velk_set_activity(velk_door* door, const char* text) {
    if (text == nullptr) return VELK_INVALID;
    return step(door, [&] {
        kit::set_activity(text);
        return VELK_OK;
    });
}

int velk_log(velk_door* door, const char* line) {
    if (line == nullptr) return VELK_INVALID;
    return step(door, [&] {
        kit::log(line);
        return VELK_OK;
    });
}

int velk_node(velk_door* door, int* node) {
    if (node == nullptr) return VELK_INVALID;
    return step(door, [&] {
        *node = kit::node();
        return VELK_OK;
    });
}

int velk_system_directory(velk_door* door, char* out, size_t size) {
    if (out == nullptr || size == 0) return VELK_INVALID;
    return step(door, [&] { return copy_out(kit::system_directory(), out, size); });
}

int velk_program_directory(velk_door* door, char* out, size_t size) {
    if (out == nullptr || size == 0) return VELK_INVALID;
    return step(door, [&] { return copy_out(kit::program_directory(), out, size); });
}

int velk_send_to_node(velk_door* door, int node, const char* text) {
    if (text == nullptr || node < 1 || node > 255) return VELK_INVALID;
    return step(door, [&] { return kit::send_to_node(node, text) ? VELK_OK : VELK_FAILED; });
}

int velk_show_node_messages(velk_door* door) {
    return step(door, [] {
        kit::show_node_messages();
        return VELK_OK;
    });
}

int velk_lock_take(velk_door* door, const char* name, int wait_seconds, velk_lock** lock) {
    if (name == nullptr || lock == nullptr || wait_seconds < 0) return VELK_INVALID;
    *lock = nullptr;
    return step(door, [&] {
        // The lock may come back not held. The holder is then deleted and *lock stays NULL, so a
        // caller gets a pointer only for a lock it holds.
        auto l = new velk_lock{kit::node_lock(name, wait_seconds)};
        if (!l->lock.held()) {
            delete l;
            return VELK_FAILED;
        }
        *lock = l;
        return VELK_OK;
    });
}

// Takes no door and does not use step, so a lock can be released after the call has ended. The
// pointer is dead afterwards and must not be released twice.
int velk_lock_release(velk_lock* lock) {
    if (lock == nullptr) return VELK_INVALID;
    delete lock;
    return VELK_OK;
}

}  // extern "C"
