// The options stand for the environment settings the door reads; the one
// argument is where the drop file is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "kit/command_line.h"

using namespace velk;
using kit::command_line;
using kit::parse_command_line;

TEST(CommandLine, OptionsAreTheirSettings) {
    const command_line c = parse_command_line({"--node", "7", "--drives=C=/,D=/srv", "--sysop-tty", "none", "--utf8",
                                               "--link", "telnet:fd:5", "/sbbs/node7/door32.sys"});
    EXPECT_EQ(c.what, command_line::request::call);
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"DORNODE", "7"}, {"VELK_DRIVES", "C=/,D=/srv"}, {"VELK_SYSOP_TTY", "none"}, {"VELK_CHARSET", "utf-8"}};
    EXPECT_EQ(c.settings, settings);
    EXPECT_EQ(c.link, "telnet:fd:5");
    EXPECT_EQ(c.drop, "/sbbs/node7/door32.sys");
}

TEST(CommandLine, NothingGivenIsACallAsAlways) {
    const command_line c = parse_command_line({});
    EXPECT_EQ(c.what, command_line::request::call);
    EXPECT_TRUE(c.settings.empty());
    EXPECT_EQ(c.link, "");
    EXPECT_EQ(c.drop, "");
}

TEST(CommandLine, RequestsAndTheEndOfOptions) {
    EXPECT_EQ(parse_command_line({"--bogus", "--help"}).what, command_line::request::mistake);
    EXPECT_EQ(parse_command_line({"--node", "3", "--help"}).what, command_line::request::help);
    EXPECT_EQ(parse_command_line({"-V"}).what, command_line::request::version);
    const command_line c = parse_command_line({"--", "--odd-name"});
    EXPECT_EQ(c.what, command_line::request::call);
    EXPECT_EQ(c.drop, "--odd-name");
    EXPECT_EQ(parse_command_line({"--utf8=yes"}).what, command_line::request::mistake);
}

// Every kind of line, drive map and terminal the door can use passes the
// command line; what it cannot is a mistake there (the table of those runs
// the real program).
TEST(CommandLine, ValuesTheDoorCanUse) {
    for (const char* line : {"stdio", "fd:3", "telnet:stdio", "telnet:fd:0", "/dev/tty", "telnet-listen:127.0.0.1:2323",
                             "telnet-listen::2323", "tcp-connect:[::1]:23", "telnet-connect:bbs.example:2323"})
        EXPECT_EQ(parse_command_line({"--link", line}).what, command_line::request::call) << line;
    for (const char* map : {"C=/", "c=/srv,D=/srv/files,", "Z=relative/folder"})
        EXPECT_EQ(parse_command_line({"--drives", map}).what, command_line::request::call) << map;
    const int pty = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(grantpt(pty) | unlockpt(pty), 0);
    EXPECT_EQ(parse_command_line({"--sysop-tty", ptsname(pty)}).what, command_line::request::call);
    close(pty);
    EXPECT_EQ(parse_command_line({"--sysop-tty", "/dev/null"}).what, command_line::request::mistake);
}
