/*
 * Turns a door's arguments into one request: run the call, show the help or version, or report a
 * mistake. parse_command_line gathers everything into a command_line value and stops at the first
 * help, version or mistake. take_command_line then puts the drop file and the line into the shared
 * bbs::session, and only when the call goes ahead does it write the settings to the environment
 * and hand over the door's own options. Its result is an exit code when the program should stop,
 * or nullopt to carry on.
 */
#include "kit/command_line.h"

#include <algorithm>

#include "bbs/dropfiles.h"
#include "bbs/records.h"
#include "common/text.h"
#include "posix/dosfile.h"
#include "posix/env.h"
#include "posix/print.h"
#include "posix/report.h"
#include "posix/serial_line.h"
#include "posix/sysop_term.h"

namespace velk::kit {

namespace {

// What is wrong with a node number; empty when nothing is.
std::string node_mistake(const std::string& v) {
    // Three digits at most, so the conversion below stays small: "1000" and "-1" are "not a
    // number", while "0" and "256" get as far as the range check. An empty value does not come
    // here, as take_value has refused it.
    if (v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) return "not a number";
    const int32_t n = common::text_to_int(v);
    return n >= 1 && n <= 255 ? "" : "out of range";
}

// The options that take a value: each is an environment setting, except
// --link, which no single setting can say. A value that will not do is a
// mistake found here, before the call starts.
struct valued_option {
    const char* name;
    const char* setting;   // nullptr: --link
    const char* needs;     // what the value must be, for the mistake's message
    std::string (*mistake_in)(const std::string& value);  // empty when it will do
};
// Lambdas without captures turn into plain function pointers, so the table can be constexpr. A new
// row also needs its line in help_text, which does not read this table.
constexpr valued_option valued[] = {
    {"--link", nullptr, "a line", [](const std::string& v) { return platform::line_setting_mistake(v); }},
    {"--node", "DORNODE", "a node number from 1 to 255", node_mistake},
    {"--drives", "VELK_DRIVES", "a drive map such as C=/,D=/srv/files",
     [](const std::string& v) { return platform::drive_map_mistake(v); }},
    {"--sysop-tty", "VELK_SYSOP_TTY", "a terminal device or none", platform::sysop_tty_mistake},
};

// Sets the value of a valued option; false with the mistake said when the
// value will not do.
bool take_value(command_line& c, const valued_option& o, const std::string& value) {
    // Empty covers both "--node=" and a "--node" with nothing after it, so the checks in the table
    // need not deal with an empty value.
    if (value.empty()) {
        c.mistake = std::string("option '") + o.name + "' needs a value";
        return false;
    }
    // The message joins the row's parts: "--node 300" gives "--node needs a node number from 1 to
    // 255, not '300': out of range".
    if (const std::string why = o.mistake_in(value); !why.empty()) {
        c.mistake = std::string(o.name) + " needs " + o.needs + ", not '" + value + "': " + why;
        return false;
    }
    // The link is kept apart from the settings, and a later --link replaces an earlier one.
    if (o.setting == nullptr) {
        c.link = value;
    } else {
        c.settings.emplace_back(o.setting, value);
    }
    return true;
}

// Works on a copy that keeps what was read so far. That includes the link, which take_command_line
// puts into the session before it reports the mistake.
command_line mistake(command_line c, std::string what) {
    c.what = command_line::request::mistake;
    c.mistake = std::move(what);
    return c;
}

// The drop file's place for the session: a directory to search, or one
// drop file, known by its name, in its directory.
bool place_drop_file(const std::string& drop, std::string& why) {
    // Writes straight into the shared session. drop must not be empty, since back() is read below;
    // take_command_line checks that first.
    bbs::session_record& s = bbs::session();
    if (platform::dos_is_directory(drop)) {
        // drop_directory always ends in a slash, so a file name can be added directly:
        // "/bbs/node1" becomes "/bbs/node1/".
        s.drop_directory = drop.back() == '/' ? drop : drop + "/";
        return true;
    }
    const size_t slash = drop.rfind('/');
    const std::string name = slash == std::string::npos ? drop : drop.substr(slash + 1);
    // Only the name is judged here, not whether the file exists.
    if (bbs::drop_kind_of(name) == bbs::drop_kind::none) {
        why = "'" + drop + "' is neither a directory nor a drop file (EXITINFO.BBS, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)";
        return false;
    }
    // "/bbs/node1/DOOR.SYS" gives the directory "/bbs/node1/" and the file "DOOR.SYS"; a bare
    // "DOOR.SYS" gives "./".
    s.drop_directory = slash == std::string::npos ? "./" : drop.substr(0, slash + 1);
    s.drop_file = name;
    return true;
}

// Takes one of the door's own options; false with the mistake said.
bool take_own(command_line& c, const option& o, const std::string& a, size_t eq, const std::vector<std::string>& args,
              size_t& i) {
    if (!o.takes_value) {
        // "--quiet=1" is refused for an option without a value, so the text after the sign is not
        // dropped silently.
        if (eq != std::string::npos) {
            c.mistake = "option '" + o.name + "' takes no value";
            return false;
        }
        c.own.emplace_back(o.name, "");
        return true;
    }
    std::string value;
    if (eq != std::string::npos) {
        value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
        // Moves the caller's index past the value, so the loop in parse_command_line does not read
        // it again as an argument. The next argument is taken even when it begins with a dash.
        value = args[++i];
    }
    if (value.empty()) {
        c.mistake = "option '" + o.name + "' needs a value";
        return false;
    }
    // Appended, not replaced: an option given twice appears twice, in the order typed.
    c.own.emplace_back(o.name, value);
    return true;
}

}  // namespace

// Reads from left to right and returns at the first thing that settles the request, so "--help"
// wins over a mistake after it but not over one before it. It changes neither the session nor the
// environment itself; take_command_line does that with the result.
command_line parse_command_line(const std::vector<std::string>& args, const std::vector<option>& own) {
    command_line c;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as a drop file argument, and after "--" so does everything else, which
        // allows a name that begins with a dash.
        if (options_end || a == "-" || !a.starts_with("-")) {
            if (!c.drop.empty()) return mistake(c, "one drop file or directory only, not also '" + a + "'");
            c.drop = a;
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            c.what = command_line::request::help;
            return c;
        }
        if (a == "-V" || a == "--version") {
            c.what = command_line::request::version;
            return c;
        }
        if (a == "--utf8") {
            c.settings.emplace_back("VELK_CHARSET", "utf-8");
            continue;
        }
        // "--node=3" splits into the name "--node" and the value "3". Without a sign eq is npos
        // and substr keeps the whole argument.
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const valued_option* option = nullptr;
        for (const valued_option& o : valued)
            if (name == o.name) option = &o;
        // The door's own options are looked up only when no kit option has the name, so a door
        // cannot redefine "--node" or the flags tested above.
        if (option == nullptr) {
            const auto door_option = std::find_if(own.begin(), own.end(), [&](const kit::option& o) { return o.name == name; });
            if (door_option == own.end()) return mistake(c, "unknown option '" + a + "'");
            if (!take_own(c, *door_option, a, eq, args, i)) return mistake(c, c.mistake);
            continue;
        }
        // Stays empty when "--node" is the last argument; take_value reports that.
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        }
        if (!take_value(c, *option, value)) return mistake(c, c.mistake);
    }
    return c;
}

std::string help_text(const door_info& door, const std::string& command) {
    std::string own;
    for (const option& o : door.options) {
        std::string left = "      " + o.name + (o.takes_value ? " VALUE" : "");
        // Help texts start at column 23, counted from 0: "      --board VALUE" is 19 characters
        // and gets 4 spaces. A left side of 23 or more puts its help on the next line at the same
        // column.
        left += left.size() < 23 ? std::string(23 - left.size(), ' ') : "\n" + std::string(23, ' ');
        own += left + o.help + "\n";
    }
    return "Usage: " + command + " [OPTION]... [DROPFILE | DIR]\n" + door.about +
           "\n"
           "The caller comes from the drop file the BBS left: EXITINFO.BBS (written\n"
           "back at the end), DOOR32.SYS, DOOR.SYS or DORINFOn.DEF. DROPFILE names\n"
           "one of them; DIR is a node directory to look for them in. Without either\n" +
           door.name + " looks where RemoteAccess leaves them (the RA variable, CONFIG.RA).\n"
           "\n"
           "Options, each standing for the environment setting in brackets:\n"
           "      --link LINE      the caller's line, whatever COM port the drop file\n"
           "                       names (VELK_COMn): stdio, fd:N, telnet:stdio,\n"
           "                       telnet:fd:N, a device such as /dev/ttyS0,\n"
           "                       telnet-listen:ADDR:PORT, tcp-connect:HOST:PORT,\n"
           "                       telnet-connect:HOST:PORT\n"
           "      --node N         the node number, 1 to 255 (DORNODE)\n"
           "      --drives MAP     what the drive letters are, e.g. C=/,D=/srv/files\n"
           "                       (VELK_DRIVES)\n"
           "      --sysop-tty TTY  the sysop's terminal, or none (VELK_SYSOP_TTY)\n"
           "      --utf8           the caller's terminal speaks UTF-8\n"
           "                       (VELK_CHARSET=utf-8)\n" +
           own +
           "  -h, --help           show this text and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0  the call ended (quit, carrier lost, time up, inactivity, a sysop key, a\n"
           "     termination signal), also when the door could not start: the reason is\n"
           "     on standard error and in the BBS log\n"
           "  1  EXITINFO.BBS could not be written back: the call's changes are lost\n"
           "  2  a mistake on the command line, before anything reached the caller\n"
           "  N  run-time error N (2 to 255), logged; the record is still written back\n" +
           door.notes;
}

std::string command_name(const door_info& door, int argc, char** argv) {
    // A command set by the door wins. Without a usable argv[0] the result is the empty command.
    if (!door.command.empty() || argc < 1 || argv[0] == nullptr) return door.command;
    const std::string path = argv[0];
    // "/srv/doors/hello" gives "hello". With no slash, rfind returns npos, and npos + 1 wraps to
    // 0, so the whole path is kept.
    return path.substr(path.rfind('/') + 1);
}

// own is written only when the call goes ahead; for help, version and a mistake it is left as it
// was.
std::optional<int> take_command_line(int argc, char** argv, const door_info& door, options_given& own) {
    command_line c =
        parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), door.options);
    // The drop file is placed only for a real call, so --help and --version do not look at it. A
    // failure leaves its reason in c.mistake and turns the request into a mistake, handled below
    // like one from parsing.
    if (c.what == command_line::request::call && !c.drop.empty() && !place_drop_file(c.drop, c.mistake))
        c.what = command_line::request::mistake;
    const std::string command = command_name(door, argc, argv);
    // The line is known before a mistake is told: the caller must not read it.
    bbs::session().line.every_port = c.link;
    switch (c.what) {
    case command_line::request::help:
        platform::print(help_text(door, command));
        return 0;
    case command_line::request::version:
        platform::print(command + " " + door.version + "\n");
        return 0;
    case command_line::request::mistake:
        platform::report_to_sysop(c.mistake + " (" + command + " --help lists the options)", bbs::session().line);
        return 2;
    case command_line::request::call:
        break;
    }
    // Settings wait until the whole line has been accepted, so a mistake late in the arguments
    // leaves the environment unchanged.
    for (const auto& [name, value] : c.settings) platform::set_env(name, value);
    own = std::move(c.own);
    return std::nullopt;
}

}  // namespace velk::kit
