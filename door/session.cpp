// Taking over the call and handing it back. Start-up runs in a fixed order
// because each step needs the one before it (the drop file tells us the
// speed, the speed whether there is a link, the link where output goes).
// The exit procedure runs on every way out and relies only on global state,
// since it can be entered from anywhere.
#include "door/session.h"

#include <cstdio>
#include <cstring>

#include "chat/chat.h"
#include "bbs/log.h"
#include "bbs/dropfiles.h"
#include "bbs/failure.h"
#include "bbs/records.h"
#include "bbs/sysconfig.h"
#include "bbs/language.h"
#include "common/text.h"
#include "link/charset.h"
#include "link/link.h"
#include "posix/env.h"
#include "posix/sysop_term.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/screen.h"
#include "door/configure.h"
#include "door/console.h"
#include "door/hotkeys.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

namespace velk::door {

namespace {

constexpr uint8_t no_status_line = 10;
constexpr uint8_t light_grey = 7;

// The directory part of the program's path, separator kept. On the host
// the separator is "/", but a DOS-style path with "\" is taken as well.
std::string directory_of(std::string path) {
    while (!path.empty() && path.back() != '/' && path.back() != '\\') path.pop_back();
    return path;
}

void log_run_error() {
    const auto& t = platform::termination;
    if (t.error_number <= 0 || !t.has_error_address) return;
    char line[96];
    std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X within door, back to the BBS.", t.error_number,
                  static_cast<unsigned>(t.error_address >> 16), static_cast<unsigned>(t.error_address & 0xFFFF));
    bbs::log_line(line);
}

// The term layer and those above it know the caller's terminal from their
// own record, whichever drop file said what it is.
void describe_terminal() {
    const bbs::session_record& s = bbs::session();
    term::terminal() = {.ansi = s.AnsiOn,
                        .avatar = s.AvatarOn,
                        .screen_length = s.d.ScreenLength,
                        .local = s.LocalMode,
                        .clear_codes = (s.d.Attribute & 0x02) != 0,
                        .utf8 = link::charset_names_utf8(platform::get_env("VELK_CHARSET"))};
}

// A sysop's terminal smaller than the PC's screen shows its top left part:
// on 24 rows the status bar's second line is gone. Said where the sysop
// looks: the log, and the status bar's first line until its next redraw
// (a page turned, or the minute's count).
void note_small_sysop_terminal() {
    const auto& t = platform::sysop;
    if (!platform::sysop_terminal_attached() || (t.cols >= platform::screen_cols && t.rows >= platform::screen_rows))
        return;
    const std::string size = std::to_string(t.cols) + "x" + std::to_string(t.rows);
    bbs::log_line("The sysop's terminal is " + size + ", smaller than the local screen's 80x25: " +
                  (t.rows < platform::screen_rows ? "the status bar's second line (row 25) is not shown"
                                                  : "columns beyond " + std::to_string(t.cols) + " are not shown"));
    platform::write_at(0, 23,
                       common::pad_right_spaces("Terminal " + size + ": the status bar needs 80x25 to show all of it",
                                                platform::screen_cols),
                       supervise::status_colours());
}

}  // namespace

void door_startup() {
    link::state().local_only = false;
    bbs::config().ConfigLoaded = false;
    bbs::session().ExitInfoLoaded = false;
    supervise::status().current_page = no_status_line;
    supervise::status().status_keys_off = false;

    std::memset(&bbs::session().d, 0, sizeof bbs::session().d);
    std::memset(&bbs::config().c, 0, sizeof bbs::config().c);

    configure_system();

    bbs::session().program_directory = directory_of(platform::program_path());

    bbs::session().AnsiOn = true;

    supervise::clear_hot_keys();
    chat::state().split_chat_arrow_hook = nullptr;
    supervise::keys().hot_keys_enabled = true;
    supervise::keys().idle_timing_on = true;

    door::install_default_hot_keys();

    supervise::keys().time_frozen = false;
    link::state().send_hook = nullptr;

    // The session is taken over once; a second call only resets the above.
    describe_terminal();
    if (term::screen().door_active) return;
    term::screen().door_active = true;

    term::set_current_attribute(light_grey);
    term::screen().caller_attr = light_grey;

    platform::crt_clr_scr();

    bbs::read_drop_files();

    bbs::select_language();

    chat::state().chat_start_text = bbs::get_prompt(69);
    chat::state().chat_end_text = bbs::get_prompt(71);

    bbs::session().LocalMode = bbs::session().d.Baud == 0;
    describe_terminal();

    if (bbs::session().LocalMode && platform::pc.local_session_terminal) {
        std::string said;
        if (!platform::pc.local_session_terminal(bbs::session().line, said)) {
            bbs::report_failure("Cannot run the local session: " + said);
            platform::halt(0);
        }
        if (!said.empty()) bbs::log_line(said);
    }

    if (!bbs::session().LocalMode && !bbs::session().d.UserName.empty()) {
        bbs::session().line.from_drop_file = bbs::session().link;
        link::link_set_port(static_cast<uint16_t>(bbs::session().ComPort - 1));
        link::charset_use(term::terminal().utf8);
        link::link_open();
    }

    term::term_install_device();

    supervise::status_draw(1);
    note_small_sysop_terminal();

    supervise::keys().time_warning_hook = supervise::default_time_warning;
    supervise::keys().inactivity_hook = supervise::default_inactivity_check;

    bbs::set_activity("Using a door created with TOVA v2.00");

    term::term_clear_screen();

    console_open();
}

void door_exit() {
    if (term::screen().door_active) {
        supervise::status_draw(no_status_line);

        log_run_error();
        if (platform::termination.line_wanted_back)
            bbs::log_line("The BBS asked for its line back (a termination signal), back to the BBS.");

        if (link::link_carrier()) {
            term::term_flush_output();
            link::link_drain_output();
        }

        if (!bbs::session().LocalMode) link::link_close();

        // When the record cannot be written back, this reports it and ends
        // the program here: the rest is left for the operating system. A
        // caller who never came leaves it as the BBS wrote it.
        if (!platform::termination.caller_never_came) bbs::write_exitinfo();

        bbs::close_language();

        if (term::term_device_installed()) term::term_restore_device();

        bbs::clear_activity();

        console_close();
    }
    if (platform::pc.nosound) platform::pc.nosound();
}

}  // namespace velk::door
