/*
 * Turns a text of "key = value" lines and [door NAME] sections into a server_config. Lines before
 * the first section go to apply_setting, lines after it to door_setting of the latest door. The
 * helpers report a bad value by returning false with a message, to which read_config adds the path
 * and line number before giving up the whole file. What can be judged only with all the settings
 * known is left to check_config, which read_config does not call: the caller runs it afterwards.
 */
#include "server/config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace velk::server {

namespace {

// The carriage return counts as blank, because getline leaves it on lines that end in CR LF.
// Blanks inside the text stay.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    // A text of blanks alone ends here; the arithmetic below needs at least one other character.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") + 1 - a);
}

// The whole value must be the number: strtol stops at the first character it cannot use, so "12x"
// leaves end short of the terminator and is refused. On failure out keeps its old value.
bool number(const std::string& key, const std::string& value, int lo, int hi, int& out, std::string& error) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number fail.
    errno = 0;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || n < lo || n > hi) {
        error = key + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    // The range test was made on the long, between two int limits, so the cast loses nothing.
    out = static_cast<int>(n);
    return true;
}

bool yes_no(const std::string& key, const std::string& value, bool& out, std::string& error) {
    // The comma expression assigns and then yields true; the setting functions below use the same
    // form. Only these lower-case spellings are accepted.
    if (value == "yes" || value == "true" || value == "1") return out = true, true;
    if (value == "no" || value == "false" || value == "0") return out = false, true;
    error = key + " is yes or no";
    return false;
}

// HOST:PORT, an IPv6 address in brackets.
bool address(const std::string& key, const std::string& value, std::vector<listen_address>& out, std::string& error) {
    // The last colon parts host and port, since an IPv6 host has colons of its own: "bbs:2323"
    // gives "bbs" and 2323.
    const size_t colon = value.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : value.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = 0;
    // Without a colon the host is empty, and the test stops before colon is used to find the port.
    // The message from number is replaced below by one that shows the whole value.
    if (host.empty() || !number(key, value.substr(colon + 1), 1, 65535, port, error)) {
        error = key + " is HOST:PORT (an IPv6 address in brackets), not '" + value + "'";
        return false;
    }
    // Added to the list, so a listen key may be repeated to listen on several addresses.
    out.push_back({host, port});
    return true;
}

// Splits at commas and drops empty items: "a, ,b" gives a and b.
std::vector<std::string> list(const std::string& value) {
    std::vector<std::string> out;
    size_t start = 0;
    // The equal case is a trailing comma: start is then the text's length, where substr still
    // works and gives an empty item.
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string item = trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Changes one field of the door, or returns false with the reason and leaves the door as it was.
bool door_setting(door_entry& d, const std::string& key, const std::string& value, std::string& error) {
    if (key == "title") return d.title = value, true;
    if (key == "command") {
        auto argv = split_command(value, error);
        if (!argv) return false;
        // Only the form is checked, an absolute path as the first word; whether the program exists
        // is not looked at here.
        if (argv->empty() || (*argv)[0].empty() || (*argv)[0][0] != '/') {
            error = "command must start with the door's absolute path";
            return false;
        }
        d.command = std::move(*argv);
        return true;
    }
    if (key == "link") {
        if (value == "socket") return d.link = door_link::socket, true;
        if (value == "stdio") return d.link = door_link::stdio, true;
        error = "link is socket or stdio";
        return false;
    }
    if (key == "drop") {
        if (value == "door32") return d.drop = drop_choice::door32, true;
        if (value == "exitinfo") return d.drop = drop_choice::exitinfo, true;
        if (value == "dorinfo") return d.drop = drop_choice::dorinfo, true;
        error = "drop is door32, exitinfo or dorinfo";
        return false;
    }
    error = "no door setting called " + key;
    return false;
}

}  // namespace

// Blanks part words except between double quotes, and a quote may open in mid-word: a"b c"d is the
// one word "ab cd". A backslash is an ordinary character, so a double quote cannot be part of an
// argument.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string& error) {
    std::vector<std::string> argv;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word even when nothing stands between the quotes, so "" gives an empty
            // argument instead of vanishing.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) argv.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) {
        error = "a double quote is not closed";
        return std::nullopt;
    }
    if (in_word) argv.push_back(word);
    return argv;
}

// For a repeated key the last value holds, except for the listen keys, which add up. Numbers are
// held to the limits given here; text values are taken as they are, even empty.
bool apply_setting(server_config& c, const std::string& key, const std::string& value, std::string& error) {
    if (key == "listen-telnet") return address(key, value, c.telnet, error);
    if (key == "listen-rlogin") return address(key, value, c.rlogin, error);
    if (key == "rlogin-trust") return c.rlogin_trusted = list(value), true;
    if (key == "listen-web") return address(key, value, c.web, error);
    if (key == "web-root") return c.web_root = value, true;
    if (key == "web-origin") return c.web_origins = list(value), true;
    if (key == "web-cert" || key == "web-key") {
#if VELK_WEB_TLS
        return (key == "web-cert" ? c.web_cert : c.web_key) = value, true;
#else
        // The key is known but refused with its own reason, so the user is not told that no such
        // setting exists.
        return error = key + ": this velk-server was built without TLS (it needs libssl-dev)", false;
#endif
    }
    if (key == "nodes") return number(key, value, 1, 255, c.nodes, error);
    if (key == "database") return c.database = value, true;
    if (key == "node-root") return c.node_root = value, true;
    if (key == "console-dir") return c.console_dir = value, true;
    if (key == "door-user") return c.door_user = value, true;
    if (key == "bbs-name") return c.bbs_name = value, true;
    if (key == "sysop-name") return c.sysop_name = value, true;
    if (key == "per-address") return number(key, value, 1, 1000, c.per_address, error);
    if (key == "login-seconds") return number(key, value, 5, 3600, c.login_seconds, error);
    if (key == "line-limit") return number(key, value, 16, 1024, c.line_limit, error);
    if (key == "login-tries") return number(key, value, 1, 100, c.login_tries, error);
    if (key == "failure-window") return number(key, value, 1, 86400, c.failure_window, error);
    if (key == "hangup-grace") return number(key, value, 0, 3600, c.hangup_grace, error);
    if (key == "new-users") return yes_no(key, value, c.new_users, error);
    if (key == "one-call-per-user") return yes_no(key, value, c.one_call, error);
    if (key == "new-security") return number(key, value, 0, 65535, c.new_security, error);
    if (key == "new-minutes") return number(key, value, 1, 1440, c.new_minutes, error);
    if (key == "probe-ms") return number(key, value, 0, 10000, c.probe_ms, error);
    error = "no setting called " + key;
    return false;
}

// Stops at the first bad line and returns no settings at all, never a half-read set.
std::optional<server_config> read_config(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    server_config c;
    // Null until the first section. No line leads back from a door to the server's settings, so
    // those must stand above the first section.
    door_entry* door = nullptr;
    std::string raw;
    for (int n = 1; std::getline(in, raw); ++n) {
        const std::string line = trim(raw);
        std::string why;
        bool ok = true;
        // A comment takes a whole line; a # or ; further on belongs to the value. Skipped lines
        // still count in n, so the reported line number is right.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            // The opening takes six characters and the bracket one: "[door abc]" has ten, so three
            // are taken from position 6, "abc".
            const std::string name = line.size() > 7 && line.starts_with("[door ") && line.back() == ']'
                                         ? trim(line.substr(6, line.size() - 7)) : std::string();
            if (name.empty() || name.find_first_of(" \t/") != std::string::npos) {
                ok = false, why = "a section is [door NAME], NAME one word";
            } else if (find_door(c, name)) {
                ok = false, why = "a second door called " + name;
            } else {
                c.doors.emplace_back();
                c.doors.back().name = name;
                // Adding a door may move the vector's elements, so the pointer is taken afresh
                // after each addition.
                door = &c.doors.back();
            }
        } else if (const size_t eq = line.find('='); eq == std::string::npos) {
            ok = false, why = "expected key = value";
        } else {
            // Split at the first equals sign, so the value may contain more: "a=b=c" sets a to
            // "b=c".
            const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
            ok = door ? door_setting(*door, key, value, why) : apply_setting(c, key, value, why);
        }
        if (!ok) {
            error = path + ":" + std::to_string(n) + ": " + why;
            return std::nullopt;
        }
    }
    return c;
}

// The error must come in empty, since the result is whether it still is at the end. The first
// fault found is the one reported.
bool check_config(const server_config& c, std::string& error) {
    if (c.telnet.empty() && c.rlogin.empty() && c.web.empty())
        error = "nothing to listen on: give listen-telnet, listen-rlogin or listen-web";
    else if (c.web_cert.empty() != c.web_key.empty()) error = "web-cert and web-key go together";
    else if (c.doors.empty()) error = "no door: give at least one [door NAME] section";
    for (const door_entry& d : c.doors)
        if (error.empty() && d.command.empty()) error = "door " + d.name + " has no command";
    return error.empty();
}

// The name must match exactly, case included. The pointer leads into c.doors and holds only until
// that list changes.
const door_entry* find_door(const server_config& c, const std::string& name) {
    for (const door_entry& d : c.doors)
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace velk::server
