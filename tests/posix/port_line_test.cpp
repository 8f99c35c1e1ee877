#include <gtest/gtest.h>

#include "posix/port_line.h"
#include "tests/support/env_guard.h"

using namespace velk;

namespace {

// The line of a port: what the call chose first, then the port's own setting.
TEST(PortLine, CallsChoiceComesBeforeThePortsSetting) {
    struct row {
        const char* name;
        platform::line_choice chosen;
        const char* setting;   // VELK_COM2, null: unset
        const char* line;
        const char* named_by;
    };
    const row rows[] = {
        {"command line over all", {"stdio", "telnet:fd:5"}, "/dev/ttyUSB0", "stdio", "--link"},
        {"drop file over setting", {"", "telnet:fd:5"}, "/dev/ttyUSB0", "telnet:fd:5", "DOOR32.SYS"},
        {"setting", {}, "/dev/ttyUSB0", "/dev/ttyUSB0", "VELK_COM2"},
        {"serial device", {}, nullptr, "/dev/ttyS1", "VELK_COM2"},
        {"empty setting is none", {}, "", "/dev/ttyS1", "VELK_COM2"},
        // A handle that is no number is never the machine's serial port.
        {"bad handle, the setting stands in", {"", "telnet:fd:-1"}, "/dev/ttyUSB0", "/dev/ttyUSB0", "VELK_COM2"},
        {"bad handle, no setting", {"", "telnet:fd:-1"}, nullptr, "telnet:fd:-1", "DOOR32.SYS"},
        {"empty handle, no setting", {"", "telnet:fd:"}, nullptr, "telnet:fd:", "DOOR32.SYS"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test_support::env_guard com2("VELK_COM2", r.setting);
        const platform::port_choice c = platform::port_line(1, r.chosen);
        EXPECT_EQ(c.line, r.line);
        EXPECT_EQ(c.named_by, r.named_by);
    }
    // A drop file's COM0: no port of its own, so only the call's choice.
    EXPECT_EQ(platform::port_line(platform::no_com_port, {}).line, "");
    EXPECT_EQ(platform::port_line(platform::no_com_port, {"stdio", ""}).line, "stdio");
}

}  // namespace
