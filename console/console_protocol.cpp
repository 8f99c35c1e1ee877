/*
 * Turns messages between a console and a door into bytes and back, and a node's state into a line
 * of text whose fields can be read back by name. Senders append whole messages to an output
 * buffer; receivers take them off the front of an input buffer, where a half-received one stays
 * until the rest has come. Nothing is kept here between calls.
 */
#include "console/console_protocol.h"

#include "pc/cp437.h"
#include "posix/dosfile.h"
#include "posix/env.h"

namespace velk::platform {

void append_message(std::string& out, char type, std::string_view payload) {
    const auto n = static_cast<uint32_t>(payload.size());
    out += type;
    // Highest byte first: a payload of 300 bytes gives 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
    out.append(payload);
}

take take_message(std::string& buf, size_t max_payload, char& type, std::string& payload) {
    if (buf.size() < 5) return take::incomplete;
    uint32_t n = 0;
    for (int i = 1; i <= 4; ++i) n = n << 8 | static_cast<uint8_t>(buf[i]);
    // Judged before the payload has come, so an oversized length is refused without buffering for
    // it. buf stays as it was.
    if (n > max_payload) return take::garbage;
    if (buf.size() < 5 + size_t{n}) return take::incomplete;
    type = buf[0];
    payload.assign(buf, 5, n);
    buf.erase(0, 5 + size_t{n});
    return take::message;
}

std::string console_directory(std::string_view system_directory) {
    std::string named = get_env("VELK_SYSOP_DIR");
    if (!named.empty()) return named;
    if (system_directory.empty()) return {};
    std::string dos(system_directory);
    if (!dos.empty() && dos.back() != '\\' && dos.back() != '/') dos += '\\';
    std::string host;
    return resolve_dos_path(dos + "velk", host) ? host : std::string();
}

namespace {

std::string glyphs(std::string_view pc_text) {
    std::string out;
    for (char c : pc_text) out += cp437_utf8(static_cast<uint8_t>(c));
    return out;
}

}  // namespace

// Texts go through glyphs so that a tab inside one cannot split its field.
std::string report_line(const node_report& r) {
    auto flag = [](bool b) { return b ? "1" : "0"; };
    return "node=" + std::to_string(r.node) + "\tcaller=" + glyphs(r.caller) + "\tlocation=" + glyphs(r.location) +
           "\tleft=" + std::to_string(r.minutes_left) + "\tpaging=" + flag(r.paging) + "\twants_chat=" +
           flag(r.wants_chat) + "\tringing=" + flag(r.ringing) + "\tconsole=" + flag(r.console) +
           "\tactivity=" + glyphs(r.activity) + "\treason=" + glyphs(r.reason);
}

std::string report_field(std::string_view line, std::string_view name) {
    size_t at = 0;
    // A line ending in a tab brings at to line.size(), where substr still gives an empty field.
    while (at <= line.size()) {
        size_t end = line.find('\t', at);
        std::string_view f = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The '=' must follow at once: "call" does not match "caller=".
        if (f.size() > name.size() && f.starts_with(name) && f[name.size()] == '=') return std::string(f.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return {};
}

}  // namespace velk::platform
