// rlogin's opening (RFC 1282): four texts ended by NUL, the first empty:
// the client's user name, the server's user name, the terminal type/speed.
// A BBS sending its callers puts "[TAG]name" in the server user name to
// keep its own tag apart from the caller's name, and "xtrn=DOOR" as the
// terminal type to choose a door.
#pragma once
#include <optional>
#include <string>

namespace velk::server {

struct rlogin_hello {
    std::string client_user;
    std::string server_user;
    std::string terminal;       // lower case, without the speed
    std::string bbs_tag;        // from "[TAG]name"
    std::string name;
    std::string door;           // from "xtrn=DOOR"
};

// Each text may be at most this long; a longer one is no rlogin client.
constexpr size_t rlogin_text_cap = 128;

enum class rlogin_parse { more, done, bad };
// Takes the handshake off the front of bytes: done with hello filled (the
// rest of bytes is the caller's), more when it is not all there, bad when
// it is not an rlogin handshake.
rlogin_parse parse_rlogin(std::string& bytes, rlogin_hello& hello);

}  // namespace velk::server
