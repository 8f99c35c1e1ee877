#include "posix/port_line.h"

#include "posix/env.h"

namespace velk::platform {

namespace {

std::string every_port;
std::string from_drop_file;

}  // namespace

void set_every_port_line(std::string value) { every_port = std::move(value); }

void set_drop_file_line(std::string value) { from_drop_file = std::move(value); }

port_choice port_line(int port) {
    if (!every_port.empty()) return {every_port, "--link"};
    if (!from_drop_file.empty()) return {from_drop_file, "DOOR32.SYS"};
    const std::string name = "VELK_COM" + std::to_string(port + 1);
    std::string value = get_env(name);
    return {value.empty() ? "/dev/ttyS" + std::to_string(port) : value, name};
}

}  // namespace velk::platform
