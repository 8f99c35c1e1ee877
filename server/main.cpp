// velk-server: a door server for telnet and rlogin callers.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "server/config.h"
#include "server/listener.h"
#include "server/store.h"
#if VELK_WEB_TLS
#include "server/web_tls.h"
#endif

using namespace velk::server;

namespace {

constexpr const char* version = "0.20";
constexpr const char* default_config = "/etc/velk/server.conf";

const char* const help =
    "Usage: velk-server [OPTION]...\n"
    "A door server: telnet and rlogin callers log in (or come from a BBS), get a\n"
    "node and play the doors of the configuration.\n"
    "\n"
    "  -c, --config FILE    the configuration (default /etc/velk/server.conf)\n"
    "      --KEY VALUE      any setting of the configuration's main part over the\n"
    "                       file's, e.g. --nodes 4, --listen-telnet 0.0.0.0:2323\n"
    "      --check          read the configuration and the user store, then exit\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "It runs in the foreground (for systemd) and logs to standard error.\n"
    "SIGTERM ends it: the calls on line are ended and their records kept.\n"
    "Exit status: 0 after SIGTERM or --check, 1 when it cannot start, 2 for a\n"
    "mistake on the command line. See docs/server.md (share/doc/velk/).\n";

// Gives back the exit status for a mistake on the command line, so main can report it and leave in
// one return.
int mistake(const std::string& what) {
    std::fprintf(stderr, "velk-server: %s (velk-server --help lists the options)\n", what.c_str());
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "velk-server: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string config_path = default_config;
    std::vector<std::pair<std::string, std::string>> overrides;
    bool check = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The first of -h, -V or a mistake met from left to right decides the run; arguments after
        // it are not looked at.
        if (a == "-h" || a == "--help") return std::fputs(help, stdout), 0;
        if (a == "-V" || a == "--version") return std::printf("velk-server %s\n", version), 0;
        if (a == "--check") {
            check = true;
            continue;
        }
        if (!a.starts_with("-") || a == "-" || a == "--") return mistake("unexpected argument '" + a + "'");
        // "--nodes=4" and "--nodes 4" both give the name "--nodes" and the value "4". Without a
        // "=" the next argument is taken whatever it looks like, even when it starts with a dash.
        const size_t eq = a.find('=');
        std::string name = a.substr(0, eq), value;
        if (eq != std::string::npos) value = a.substr(eq + 1);
        else if (i + 1 < args.size()) value = args[++i];
        else return mistake("option '" + a + "' needs a value");
        // A repeated --config replaces the path before it. Other settings wait in overrides,
        // because the file they go over has not been read yet.
        if (name == "-c" || name == "--config") config_path = value;
        else if (name.starts_with("--")) overrides.emplace_back(name.substr(2), value);
        else return mistake("unknown option '" + a + "'");
    }

    std::string error;
    std::optional<server_config> config = read_config(config_path, error);
    if (!config) return fail(error);
    // Applied in command line order. A bad value here ends with status 2, while a bad file ends
    // with 1.
    for (const auto& [key, value] : overrides)
        if (!apply_setting(*config, key, value, error)) return mistake("--" + key + ": " + error);
    // Judges the file and the overrides together, so it has to come after both.
    if (!check_config(*config, error)) return fail(config_path + ": " + error);
#if VELK_WEB_TLS
    // The context is not kept here; making it shows at the start, and under --check, whether the
    // certificate can be used.
    if (!config->web_cert.empty() && !web_tls_context(*config, error)) return fail(config_path + ": " + error);
#endif

    std::optional<std::pair<uid_t, gid_t>> door_user;
    if (geteuid() == 0) {
        if (config->door_user.empty())
            return fail("started as root: door-user must name the user the doors run as");
        // getpwnam's record lies in storage that a later call may overwrite, so the two ids are
        // copied out at once.
        const passwd* pw = getpwnam(config->door_user.c_str());
        if (!pw) return fail("door-user " + config->door_user + " is no user of this system");
        // Tests the number and not the name, so another account name with uid 0 is refused too.
        if (pw->pw_uid == 0) return fail("door-user must not be root");
        door_user = std::make_pair(pw->pw_uid, pw->pw_gid);
    }
    try {
        // Nothing is kept from this call; a store that cannot be opened stops the start here with
        // status 1.
        open_store(config->database);
    } catch (const store_error& e) {
        return fail(e.what());
    }
    if (check) return std::printf("%s: configuration and user store are in order\n", config_path.c_str()), 0;
    return run_server(*config, door_user);
}
