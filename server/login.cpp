/*
 * Settles who a caller is. telnet_login holds a dialogue for name and password, or for
 * registering, while rlogin_user takes the name a BBS sent and creates its record on first sight.
 * Both return an identity holding either the user, or words for the caller and a reason for the
 * log. Every question of the dialogue goes through ask, which applies one deadline to them all and
 * fills ended when the call must stop. Failures are counted in the store by address and by name,
 * so the limits reach across calls.
 */
#include "server/login.h"

#include <ctime>

#include "server/password.h"
#include "server/prompt.h"

namespace velk::server {

namespace {

constexpr size_t name_max = 35;
constexpr size_t location_max = 25;
constexpr size_t password_min = 6;
// This limits one call, while login_tries limits the failures within the window. With the
// defaults, a caller who fails three times may call again, but the second failure of that call is
// the fifth in all and closes the address out.
constexpr int tries_per_call = 3;

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Changes ASCII letters only, whatever the locale; these are the only letters valid_name accepts.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The prefixes keep the two kinds of count apart, so a name typed to look like an address does not
// share that address's failures.
std::string address_key(const std::string& address) { return "address:" + address; }
std::string name_key(const std::string& name) { return "name:" + lower(name); }

// A hash to check a password against when the name is nobody's, so that a
// wrong name takes as long as a wrong password.
const std::string& decoy_hash() {
    static const std::string hash = hash_password("velk-server decoy");
    return hash;
}

struct dialogue {
    caller_line& caller;
    user_store& store;
    const server_config& config;
    const std::string& address;
    std::chrono::steady_clock::time_point deadline;
    identity ended;   // filled when the dialogue ends the call

    // The line typed, or nullopt with the call's ending filled.
    std::optional<std::string> ask(const std::string& prompt, bool masked = false) {
        // The deadline belongs to the whole dialogue, so answering one prompt does not buy time
        // for the next.
        caller.send(prompt);
        typed_line t = read_line(caller, masked, static_cast<size_t>(config.line_limit), deadline);
        switch (t.outcome) {
        case typed_line::line: return t.text;
        case typed_line::too_long:
            ended = {{}, "\r\nThat line is too long (at most " + std::to_string(config.line_limit) +
                             " characters). Goodbye.\r\n", "a line longer than " + std::to_string(config.line_limit) + " bytes"};
            break;
        case typed_line::timed_out:
            ended = {{}, "\r\nTime to log in is up. Goodbye.\r\n", "no login within " + std::to_string(config.login_seconds) + " s"};
            break;
        case typed_line::gone: ended = {{}, "", "the caller hung up while logging in"}; break;
        }
        return std::nullopt;
    }

    bool over_limit(const std::string& key) {
        // Reaching the limit is enough: with login_tries 5, the fifth failure within the window
        // blocks.
        return store.failures_since(key, now() - config.failure_window) >= config.login_tries;
    }
    identity too_many(const std::string& what) {
        return {{}, "\r\nToo many failed logins; please try again later.\r\n", "too many failed logins for " + what};
    }

    identity run() {
        if (over_limit(address_key(address))) return too_many("this address");
        caller.send("\r\n" + config.bbs_name + "\r\n\r\n");
        for (int attempt = 0; attempt < tries_per_call; ++attempt) {
            auto name = ask(config.new_users ? "Name (NEW to register): " : "Name: ");
            if (!name) return ended;
            // An empty line is not a try: the decrement cancels the loop's increment. The deadline
            // still bounds how long this can go on.
            if (name->empty()) { --attempt; continue; }
            if (lower(*name) == "new") {
                if (!config.new_users) {
                    caller.send("This server takes no new callers.\r\n");
                    continue;
                }
                return register_new();
            }
            auto password = ask("Password: ", true);
            if (!password) return ended;
            // Checked before the password is compared, so that even the right one does not open a
            // name that is over its limit.
            if (over_limit(name_key(*name))) return too_many("the name " + *name);
            auto user = store.find_user("", *name);
            // The comparison stands first so that it also runs for an unknown name; with user in
            // front, && would skip it and the quick answer would give the name away. The user
            // after it rejects a match against the decoy.
            const bool matches = password_matches(*password, user ? user->password_hash : decoy_hash()) && user;
            if (matches) {
                // The address's count is left alone, so logging in to one account does not wipe
                // out failed guesses at others.
                store.clear_failures(name_key(*name));
                return {user, "", ""};
            }
            store.note_failure(address_key(address), now());
            store.note_failure(name_key(*name), now());
            caller.send("Wrong name or password.\r\n");
            if (over_limit(address_key(address))) return too_many("this address");
        }
        return {{}, "Goodbye.\r\n", std::to_string(tries_per_call) + " failed logins"};
    }

    identity register_new() {
        caller.send("\r\nNew caller: choose a name others will see (letters, digits, blanks).\r\n");
        for (;;) {
            auto name = ask("Name: ");
            if (!name) return ended;
            // "new" is refused because the login prompt would take it as a wish to register, and
            // its owner could never log in.
            if (!valid_name(*name) || lower(*name) == "new") {
                caller.send("A name is 2 to 35 letters, digits, blanks inside, and . - ' _\r\n");
                continue;
            }
            // This is only an early answer. Another node may register the same name while the
            // password is being typed, so add_user has the last word, and its refusal leads back
            // to the name prompt.
            if (store.find_user("", *name)) {
                caller.send("That name is taken.\r\n");
                continue;
            }
            std::string password;
            for (;;) {
                auto first = ask("Password (at least 6 characters): ", true);
                if (!first) return ended;
                auto again = ask("Password again: ", true);
                if (!again) return ended;
                if (*first != *again) caller.send("The two were not the same.\r\n");
                else if (first->size() < password_min) caller.send("That is too short.\r\n");
                else { password = *first; break; }
            }
            auto location = ask("Where are you calling from? ");
            if (!location) return ended;
            user_record u;
            u.name = *name;
            u.password_hash = hash_password(password);
            // An empty hash means that hashing failed, and no record is stored with it.
            if (u.password_hash.empty())
                return {{}, "\r\nSorry, registration is not possible now.\r\n", "the system cannot hash a password"};
            u.security = config.new_security;
            u.minutes_per_day = config.new_minutes;
            // A longer place is cut to 25 bytes without a message.
            u.location = location->substr(0, location_max);
            auto added = store.add_user(u);
            if (!added) {
                caller.send("That name was taken a moment ago.\r\n");
                continue;
            }
            caller.send("Welcome, " + added->name + ".\r\n");
            return {added, "", ""};
        }
    }
};

}  // namespace

bool valid_name(const std::string& name) {
    // The length is in bytes, 2 to 35. Testing it first also means front and back are not called
    // on an empty name.
    if (name.size() < 2 || name.size() > name_max || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '.' || c == '-' || c == '\'' || c == '_';
        if (!ok) return false;
    }
    return true;
}

identity telnet_login(caller_line& caller, user_store& store, const server_config& config, const std::string& address,
                      std::chrono::steady_clock::time_point deadline) {
    // The values follow the order of the struct's members, the last being an empty ended. The
    // dialogue keeps references, so it must not outlive this call.
    dialogue d{caller, store, config, address, deadline, {}};
    return d.run();
}

identity rlogin_user(user_store& store, const server_config& config, const rlogin_hello& hello) {
    if (!valid_name(hello.name))
        return {{}, "The BBS sent no usable name.\r\n", "rlogin name '" + hello.name.substr(0, 40) + "' refused"};
    // The added "xx" lets a short tag pass the two-character minimum: "A" is checked as "Axx".
    // Otherwise a tag may hold the characters a name may.
    if (hello.bbs_tag.size() > 16 || !valid_name(hello.bbs_tag + "xx"))
        return {{}, "The BBS sent no usable tag.\r\n", "rlogin tag refused"};
    // No password is asked here; take_call has already checked the sender's address. The record is
    // looked up by tag and name together, so equal names from BBSes with different tags stay
    // separate users.
    if (auto u = store.find_user(hello.bbs_tag, hello.name)) return {u, "", ""};
    user_record u;
    u.name = hello.name;
    u.bbs_tag = hello.bbs_tag;
    u.security = config.new_security;
    u.minutes_per_day = config.new_minutes;
    if (auto added = store.add_user(u)) return {added, "", ""};
    // Another node added the same caller a moment ago.
    if (auto again = store.find_user(hello.bbs_tag, hello.name)) return {again, "", ""};
    return {{}, "Sorry, the user store failed.\r\n", "cannot add the rlogin caller"};
}

}  // namespace velk::server
