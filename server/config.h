// velk-server's configuration: a file of "key = value" lines, with one
// "[door NAME]" section per door, and the command line's options over it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace velk::server {

// How the door gets the caller: the socket as a descriptor (DOOR32.SYS's
// way), or as its standard input and output.
enum class door_link { socket, stdio };
// Which drop file {drop} names on the door's command line (all three are
// written in the node directory).
enum class drop_choice { door32, exitinfo, dorinfo };

struct door_entry {
    std::string name;
    std::string title;                 // what the menu shows; the name without one
    std::vector<std::string> command;  // argument vector, placeholders not yet filled
    door_link link = door_link::socket;
    drop_choice drop = drop_choice::door32;
};

struct listen_address {
    std::string host;
    int port = 0;
};

struct server_config {
    std::vector<listen_address> telnet;
    std::vector<listen_address> rlogin;
    std::vector<listen_address> web;                // the page and its WebSocket
    std::string web_root = VELK_WEB_ROOT;           // the page's files
    std::vector<std::string> web_origins;           // pages elsewhere that may call, besides the server's own
    std::string web_cert, web_key;                  // PEM files: the page and its WebSocket over TLS
    std::vector<std::string> rlogin_trusted = {"127.0.0.1", "::1"};  // the BBSes that may send callers
    int nodes = 8;
    std::string database = "/var/lib/velk-server/users.db";
    std::string node_root = "/run/velk-server/nodes";
    std::string console_dir = "/run/velk-server/sysop";
    std::string door_user;             // who the doors run as when the server runs as root
    std::string bbs_name = "Velk Door Server";
    std::string sysop_name = "Sysop";
    int per_address = 4;               // calls at once from one address
    int login_seconds = 120;           // to log in or register
    int line_limit = 80;               // bytes of a line the caller types before a door runs
    int login_tries = 5;               // failed logins per name and per address ...
    int failure_window = 900;          // ... in this many seconds
    int hangup_grace = 10;             // seconds a door may go on after its caller has gone
    bool new_users = true;
    bool one_call = false;             // a caller on one node at a time, across every server on the store
    int new_security = 10;
    int new_minutes = 60;              // minutes a day
    int probe_ms = 1500;               // how long a terminal may take to answer
    std::vector<door_entry> doors;
};

// The file, or nullopt with the reason (file:line: what) in error.
std::optional<server_config> read_config(const std::string& path, std::string& error);
// One "key = value" of the main section (the command line's --set uses it).
bool apply_setting(server_config& c, const std::string& key, const std::string& value, std::string& error);
// What a complete configuration must have; the reason when it lacks it.
bool check_config(const server_config& c, std::string& error);
// An argument vector from a command line in the file: words split at blanks,
// "double quotes" keep blanks, and nothing else is special.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string& error);
const door_entry* find_door(const server_config& c, const std::string& name);

}  // namespace velk::server
