#include "posix/port_line.h"

#include "posix/env.h"

namespace velk::platform {

namespace {

// "telnet:fd:N" with N a number.
bool names_descriptor(std::string_view line) {
    if (line.starts_with("telnet:")) line.remove_prefix(7);
    if (!line.starts_with("fd:")) return false;
    line.remove_prefix(3);
    return !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

port_choice port_line(int port, const line_choice& chosen) {
    if (!chosen.every_port.empty()) return {chosen.every_port, "--link"};
    const bool drop_file_handle = !chosen.from_drop_file.empty();
    if (drop_file_handle && names_descriptor(chosen.from_drop_file)) return {chosen.from_drop_file, "DOOR32.SYS"};
    if (port == no_com_port) return {};
    const std::string name = "VELK_COM" + std::to_string(port + 1);
    std::string value = get_env(name);
    if (!value.empty()) return {value, name};
    // A handle that is no descriptor, with no setting of the port to stand
    // in for it: the machine's serial port would be a guess, and a wrong one.
    if (drop_file_handle) return {chosen.from_drop_file, "DOOR32.SYS"};
    return {"/dev/ttyS" + std::to_string(port), name};
}

}  // namespace velk::platform
