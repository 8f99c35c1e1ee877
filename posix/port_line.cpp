#include "posix/port_line.h"

#include "posix/env.h"

namespace velk::platform {

port_choice port_line(int port, const line_choice& chosen) {
    if (!chosen.every_port.empty()) return {chosen.every_port, "--link"};
    if (!chosen.from_drop_file.empty()) return {chosen.from_drop_file, "DOOR32.SYS"};
    if (port == no_com_port) return {};
    const std::string name = "VELK_COM" + std::to_string(port + 1);
    std::string value = get_env(name);
    return {value.empty() ? "/dev/ttyS" + std::to_string(port) : value, name};
}

}  // namespace velk::platform
