// Who the caller is: a telnet caller logs in with name and password or
// registers; an rlogin caller is who the BBS sending them says. Failed
// logins are limited per address and per name across every node.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "server/caller_line.h"
#include "server/config.h"
#include "server/rlogin.h"
#include "server/store.h"

namespace velk::server {

struct identity {
    std::optional<user_record> user;
    std::string last_words;      // to the caller, when there is no user
    std::string reason;          // for the log, when there is no user
};

// A name the store and the drop files can keep: 2 to 35 characters,
// letters, digits, blanks inside and . - ' _ alone.
bool valid_name(const std::string& name);

identity telnet_login(caller_line& caller, user_store& store, const server_config& config, const std::string& address,
                      std::chrono::steady_clock::time_point deadline);
identity rlogin_user(user_store& store, const server_config& config, const rlogin_hello& hello);

}  // namespace velk::server
