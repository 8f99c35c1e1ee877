/*
 * Takes one caller from connection to hang-up: settles the line, judges the terminal, identifies
 * the user, then runs doors until the call ends. Each door started is bracketed in the store by
 * begin_call and end_call, and has a node directory made before it and removed after it. The
 * terminal, the store and the user record are filled in that order and shared by the later steps.
 * The call_stop flag set by the signal handler is looked at between steps, so a server going down
 * ends the call at the next check.
 */
#include "server/call.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "server/call_stop.h"
#include "server/door_process.h"
#include "server/log.h"
#include "server/login.h"
#include "server/node_files.h"
#include "server/prompt.h"
#include "server/store.h"
#include "server/terminal_probe.h"

namespace velk::server {

namespace {

using steady = std::chrono::steady_clock;
// The first number after standard input, output and error. The launch, the link text and the door
// handle all use it, so the three agree.
constexpr int door_fd = 3;

// Wall-clock seconds, for the start and end times given to the store; the deadlines for typing use
// the steady clock instead, which a clock change does not move.
int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// The day in the server's local time zone, so a user's daily minutes start afresh at local
// midnight. The text is ten characters and its terminator, which fits the buffer.
std::string today() {
    const time_t t = std::time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}


// Minutes used count only when the record's day is today, so nothing has to reset them at
// midnight. With 60 a day and 45 used, 15 are left today, but 60 if the 45 belong to an earlier
// day. The result can be negative, which play treats like zero.
int minutes_left_today(const user_record& u) {
    const int used = u.used_day == today() ? u.minutes_used_today : 0;
    return u.minutes_per_day - used;
}

// The state of a single call. It keeps references to the line, the settings and the place, so
// these must outlive it; run is to be called once.
class call_run {
public:
    call_run(caller_line& line, const server_config& config, const call_place& place)
        : line_(line), config_(config), place_(place) {}

    void run(const std::optional<rlogin_hello>& hello) {
        // Settling comes first, so that what the caller's side tells as it connects is in before
        // the terminal is judged.
        line_.settle(config_.probe_ms);
        terminal_ = find_terminal(line_, config_.probe_ms);
        try {
            // Opened inside the try: a store_error here, at login or in a door's bookkeeping is
            // logged and the caller is told, instead of ending the process without a word.
            store_ = open_store(config_.database);
            identity who = hello ? rlogin_user(*store_, config_, *hello)
                                 : telnet_login(line_, *store_, config_, place_.address,
                                                steady::now() + std::chrono::seconds(config_.login_seconds));
            if (!who.user) {
                // A stop signal also cuts the login short and leaves no user. The outcome is
                // replaced here so that the caller and the log get the real reason.
                if (call_stop) who = {{}, "\r\nThe server is going down. Please call again later.\r\n", "the server stops"};
                log("call from " + place_.address + " (" + place_.how + ") ended: " + who.reason);
                line_.hang_up(who.last_words);
                return;
            }
            user_ = *who.user;
            log(user_.name + (user_.bbs_tag.empty() ? "" : " [" + user_.bbs_tag + "]") + " on line from " +
                place_.address + " (" + place_.how + ")");
            // Must precede the doors: the node files and the door's environment are made from the
            // terminal settled here.
            take_preferences();
            serve_doors(hello ? hello->door : std::string());
        } catch (const store_error& e) {
            log(std::string("call from ") + place_.address + " ended: " + e.what());
            line_.hang_up("\r\nSorry, the server cannot reach its user store. Please call again later.\r\n");
        }
    }

private:
    void log(const std::string& what) { log_line("node " + std::to_string(place_.node) + ": " + what); }

    // What the terminal showed wins; what the record remembers fills in.
    void take_preferences() {
        // The remembered emulation and character set count only when the terminal neither answered
        // nor named its type. The size is judged apart below, since a terminal may answer without
        // telling it.
        if (!terminal_.answered && terminal_.type.empty()) {
            if (!user_.emulation.empty()) terminal_.ansi = user_.emulation == "ansi";
            if (!user_.charset.empty()) terminal_.utf8 = user_.charset == "utf-8";
        }
        // Zero rows means the size is not known. Columns are replaced along with rows, so both
        // come from the same source.
        if (terminal_.rows == 0) {
            terminal_.rows = user_.screen_rows;
            terminal_.columns = user_.screen_cols;
        }
        // The merged result is saved, so a later call from a silent terminal falls back on what
        // this one settled.
        user_.emulation = terminal_.ansi ? "ansi" : "plain";
        user_.charset = terminal_.utf8 ? "utf-8" : "cp437";
        user_.screen_rows = terminal_.rows;
        user_.screen_cols = terminal_.columns;
        store_->save_preferences(user_);
    }

    // A door named at connection is played once and the call ends without a menu. Otherwise a lone
    // door is also played once, while with several the caller returns to the menu after each door
    // that ended normally.
    void serve_doors(const std::string& chosen) {
        if (!chosen.empty()) {
            const door_entry* d = find_door(config_, chosen);
            if (!d) {
                log("no door called " + chosen.substr(0, 40));
                // The name came from the caller's side and can have any length, so the log and the
                // reply quote at most 40 characters.
                line_.hang_up("\r\nThis server has no door called " + chosen.substr(0, 40) + ".\r\n");
                return;
            }
            play(*d);
            line_.hang_up("");
            return;
        }
        while (!call_stop) {
            const door_entry* d = config_.doors.size() == 1 ? &config_.doors[0] : menu();
            // The menu has hung up already when it gives no door, hence the return past the
            // goodbye below.
            if (!d) return;
            if (!play(*d) || config_.doors.size() == 1) break;
            if (line_.caller_gone()) return;
        }
        line_.hang_up("\r\nGoodbye.\r\n");
    }

    // nullptr when the call ends at the menu (hung up there too).
    const door_entry* menu() {
        for (;;) {
            std::string text = "\r\nDoors:\r\n";
            for (size_t i = 0; i < config_.doors.size(); ++i)
                text += "  " + std::to_string(i + 1) + ") " +
                        (config_.doors[i].title.empty() ? config_.doors[i].name : config_.doors[i].title) + "\r\n";
            line_.send(text + "  Q) Quit\r\nYour choice: ");
            // The deadline is set anew for each try, so a wrong answer gives the caller the full
            // time again.
            const typed_line t = read_line(line_, false, static_cast<size_t>(config_.line_limit),
                                           steady::now() + std::chrono::seconds(config_.login_seconds));
            if (t.outcome != typed_line::line) {
                log(user_.name + " left at the menu");
                line_.hang_up(t.outcome == typed_line::gone ? "" : "\r\nGoodbye.\r\n");
                return nullptr;
            }
            if (t.text == "q" || t.text == "Q") {
                line_.hang_up("Goodbye.\r\n");
                return nullptr;
            }
            // The first door whose position or name equals the answer wins. The name is compared
            // even where the menu shows a title. The pointer returned leads into the settings' own
            // list.
            for (size_t i = 0; i < config_.doors.size(); ++i)
                if (t.text == std::to_string(i + 1) || t.text == config_.doors[i].name) return &config_.doors[i];
            line_.send("There is no such door.\r\n");
        }
    }

    // Built from nothing rather than from the server's own environment. A size of zero is left
    // out, so the door is not told of a screen without rows.
    std::vector<std::string> environment(const std::string& dir) const {
        std::vector<std::string> env = {
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + dir,
            "TERM=" + std::string(terminal_.ansi ? "ansi" : "dumb"),
            "DORNODE=" + std::to_string(place_.node),
            "VELK_SYSOP_DIR=" + config_.console_dir,
        };
        if (terminal_.rows > 0) env.push_back("LINES=" + std::to_string(terminal_.rows));
        if (terminal_.columns > 0) env.push_back("COLUMNS=" + std::to_string(terminal_.columns));
        if (terminal_.utf8) env.push_back("VELK_CHARSET=utf-8");
        return env;
    }

    // One door on the node; false when the call cannot go on.
    bool play(const door_entry& door) {
        // Read again for each door, because an earlier door of this call may have used minutes or
        // changed the security level. If the user is not found, the copy at hand stays in use.
        if (auto fresh = store_->find_user(user_.bbs_tag, user_.name)) user_ = *fresh;
        const int left = minutes_left_today(user_);
        if (left <= 0) {
            log(user_.name + " has no time left today");
            line_.send("\r\nYou have used all your time for today.\r\n");
            return false;
        }
        const int64_t started = now();
        // No id means the user is on line elsewhere. Once there is one, both returns below pass
        // through end_call, which closes the entry; a new early return must do the same.
        const auto call_id = store_->begin_call(user_.id, door.name, place_.node, started, config_.one_call);
        if (!call_id) {
            log(user_.name + " is on line elsewhere already");
            line_.send("\r\nYou are on line on another node already.\r\n");
            return false;
        }
        node_call nc;
        nc.node = place_.node;
        nc.dir = config_.node_root + "/node" + std::to_string(place_.node) + "/";
        nc.user = &user_;
        nc.terminal = terminal_;
        nc.minutes_left = left;
        nc.door_handle = door.link == door_link::stdio ? 0 : door_fd;
        nc.bbs_name = config_.bbs_name;
        nc.sysop_name = config_.sysop_name;
        std::string error;
        if (!make_node_directory(nc, place_.door_user, error)) {
            log(error);
            // Making the directory may have failed halfway, so what exists is removed. The call is
            // closed with no minutes, and the user is not charged for a door that never ran.
            remove_node_directory(nc.dir);
            store_->end_call(*call_id, user_.id, {.minutes_used = 0, .security = {}, .day = today(), .ended = now(),
                                                  .ending = call_ending::door_failed});
            line_.send("\r\nSorry, the door cannot start now.\r\n");
            return false;
        }
        // Kept as the yardstick for the record read back after the door: only a difference from it
        // shows that the door wrote one.
        const bbs::exitinfo_image written = exitinfo_for(nc);

        // Gives "fd:3" or "stdio", with "telnet:" in front when the door itself must speak telnet,
        // as in "telnet:fd:3".
        const std::string link = std::string(line_.speaks_telnet() ? "telnet:" : "") +
                                 (door.link == door_link::stdio ? "stdio" : "fd:" + std::to_string(door_fd));
        door_launch l;
        l.argv = door_arguments(door, place_.node, nc.dir, link, nc.door_handle);
        l.env = environment(nc.dir);
        l.dir = nc.dir;
        l.caller_fd = line_.door_descriptor();
        l.stdio = door.link == door_link::stdio;
        l.door_fd = door_fd;
        l.run_as = place_.door_user;
        l.hangup_grace = config_.hangup_grace;

        log(user_.name + " starts " + door.name);
        const door_result r = run_door(l, call_stop);
        const int64_t ended = now();
        if (!r.error.empty()) log(r.error);

        call_outcome o;
        o.ended = ended;
        o.ending = r.ending;
        o.day = today();
        const int64_t elapsed = ended - started;
        // Started minutes count in full: 60 seconds give 1, 61 give 2.
        o.minutes_used = static_cast<int>((elapsed + 59) / 60);
        std::string why;
        if (r.ending != call_ending::door_failed) {
            if (auto back = read_back_exitinfo(nc.dir, why)) {
                // A door that wrote the record back says what the call used.
                if (std::memcmp(&*back, &written, sizeof written) != 0) {
                    // The field holds the day's total, so this call's share is the difference: 20
                    // written and 32 read back make 12 minutes. It replaces the clock's count.
                    o.minutes_used = int(back->TimeUsedToday) - int(written.TimeUsedToday);
                    o.security = back->SecurityLevel;
                }
            } else {
                log(why + "; the minutes are the server's own count");
            }
        }
        // Only after the record has been read back, since that file lies in this directory.
        remove_node_directory(nc.dir);
        store_->end_call(*call_id, user_.id, o);
        log(user_.name + " leaves " + door.name + " after " + std::to_string(elapsed) + " s: " + ending_name(r.ending) +
            (r.ending == call_ending::door_failed ? "" : " (exit " + std::to_string(r.status) + ")"));
        if (r.ending == call_ending::door_failed) line_.send("\r\nSorry, the door cannot start now.\r\n");
        // True only for a door that ended by itself with no stop pending; anything else makes
        // serve_doors leave its loop.
        return r.ending == call_ending::door_ended && !call_stop;
    }

    caller_line& line_;
    const server_config& config_;
    const call_place& place_;
    terminal_choice terminal_;
    std::unique_ptr<user_store> store_;
    user_record user_;
};

}  // namespace

void serve_call(caller_line& line, const server_config& config, const call_place& place,
                const std::optional<rlogin_hello>& hello) {
    call_run(line, config, place).run(hello);
}

// The drop file's name is joined straight to dir, so dir must end in a slash, as play's does. With
// node 2, "-n{node}" becomes "-n2".
std::vector<std::string> door_arguments(const door_entry& door, int node, const std::string& dir,
                                        const std::string& line, int fd) {
    std::vector<std::string> argv = door.command;
    for (std::string& a : argv) {
        // One pass per placeholder over the entry's own text: a value is
        // never scanned again for placeholders.
        std::string out;
        for (size_t i = 0; i < a.size();) {
            // On a match this appends the value and moves i past the placeholder; otherwise it
            // changes nothing, so the next name can be tried at the same place.
            auto take = [&](const char* name, const std::string& value) {
                const size_t n = std::strlen(name);
                if (a.compare(i, n, name) != 0) return false;
                out += value;
                i += n;
                return true;
            };
            if (take("{node}", std::to_string(node)) || take("{dir}", dir) ||
                take("{drop}", dir + drop_file_name(door.drop)) || take("{line}", line) ||
                take("{fd}", std::to_string(fd)))
                continue;
            // Text that matches no placeholder, an unknown name in braces included, is copied as
            // it stands.
            out += a[i++];
        }
        a = out;
    }
    return argv;
}

}  // namespace velk::server
