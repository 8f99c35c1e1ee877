/*
 * Reads the opening handshake off the front of a caller's bytes and fills an rlogin_hello. A
 * partial or refused handshake leaves bytes as they were, so parsing can start over once more has
 * arrived.
 */
#include "server/rlogin.h"

#include <vector>

namespace velk::server {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

void split_tag(const std::string& user, rlogin_hello& h) {
    h.name = user;
    if (user.size() > 2 && user[0] == '[') {
        const size_t close = user.find(']');
        // A close of 1 means an empty tag, "[]ann", and the whole text stays the name.
        if (close != std::string::npos && close > 1) {
            h.bbs_tag = user.substr(1, close - 1);
            h.name = user.substr(close + 1);
        }
    }
}

}  // namespace

rlogin_parse parse_rlogin(std::string& bytes, rlogin_hello& hello) {
    std::vector<std::string> texts;
    size_t at = 0;
    while (texts.size() < 4) {
        const size_t nul = bytes.find('\0', at);
        if (nul == std::string::npos)
            return bytes.size() - at > rlogin_text_cap ? rlogin_parse::bad : rlogin_parse::more;
        if (nul - at > rlogin_text_cap) return rlogin_parse::bad;
        texts.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    if (!texts[0].empty()) return rlogin_parse::bad;
    bytes.erase(0, at);
    hello.client_user = texts[1];
    hello.server_user = texts[2];
    const std::string term = lower(texts[3]);
    hello.terminal = term.substr(0, term.find('/'));
    if (hello.terminal.starts_with("xtrn=")) {
        // The door keeps the case it was sent in: in "xtrn=Chess/9600" the slash is at 10, so 5
        // characters from 5 give "Chess".
        hello.door = texts[3].substr(5, texts[3].find('/') == std::string::npos ? std::string::npos : texts[3].find('/') - 5);
        hello.terminal.clear();
    }
    split_tag(hello.server_user.empty() ? hello.client_user : hello.server_user, hello);
    return rlogin_parse::done;
}

}  // namespace velk::server
