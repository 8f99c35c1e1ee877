// The server's readers of what callers send: telnet's options, rlogin's
// opening, cursor reports; and the configuration and a door's arguments.
#include <gtest/gtest.h>

#include "server/call.h"
#include "server/config.h"
#include "server/rlogin.h"
#include "server/telnet_options.h"
#include "server/terminal_probe.h"
#include "tests/support/files.h"

using namespace velk::server;

namespace {

// Feeds one piece of input and returns the data left once the telnet commands are taken out. The
// state in t carries over, so a sequence cut in one call is finished by the next.
std::string take(telnet_options& t, const std::string& in, std::string* reply_out = nullptr) {
    std::string data, reply;
    telnet_take(t, reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
    if (reply_out) *reply_out = reply;
    return data;
}

TEST(TelnetOptions, TakesSizeAndTypeSplitAnywhereAndNeverAnswersWhatItAsked) {
    // The lengths are given because the bytes contain zeros, which would end a plain literal. The
    // size is two 16-bit numbers, high byte first: 00 84 is 132 columns and 00 32 is 50 rows.
    const std::string said = std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x84\x00\x32\xff\xf0", 12) +
                             std::string("\xff\xfb\x18\xff\xfa\x18\x00XTerm-256color\xff\xf0", 23) + "hi\r\n";
    // Cuts at every place, both ends included, so each command is also split in its middle.
    for (size_t cut = 0; cut <= said.size(); ++cut) {
        telnet_options t;
        telnet_opening(t);
        std::string r1, r2;
        std::string data = take(t, said.substr(0, cut), &r1);
        data += take(t, said.substr(cut), &r2);
        // The line feed after a carriage return is dropped, even when the cut falls between the
        // two.
        EXPECT_EQ(data, "hi\r") << cut;
        EXPECT_EQ(t.columns, 132);
        EXPECT_EQ(t.rows, 50);
        EXPECT_EQ(t.terminal_type, "xterm-256color");
        EXPECT_TRUE(telnet_settled(t));
        // Only the request for the type's name; no DO repeated.
        EXPECT_EQ(r1 + r2, std::string("\xff\xfa\x18\x01\xff\xf0", 6)) << cut;
    }
}

TEST(TelnetOptions, RefusesWhatItDoesNotDoOnceAndKeepsADoubledIac) {
    telnet_options t;
    telnet_opening(t);
    std::string reply;
    // DO 5 (ff fd 05) is answered with WONT, and WILL 5 (ff fb 05) with DONT. The two WONTs after
    // them, for size and type, need no answer.
    EXPECT_EQ(take(t, "\xff\xfd\x05\xff\xfb\x05\xff\xfc\x1f\xff\xfc\x18", &reply), "");
    EXPECT_EQ(reply, "\xff\xfc\x05\xff\xfe\x05");
    EXPECT_TRUE(telnet_settled(t));  // both refused: nothing more to wait for
    take(t, "\xff\xfd\x01", &reply);  // DO ECHO: already on, no answer
    EXPECT_EQ(reply, "");
    EXPECT_EQ(take(t, "a\xff\xff" "b"), "a\xff" "b");
    // A subnegotiation that never ends is capped, not kept whole.
    take(t, "\xff\xfa\x18" + std::string(100000, 'x'));
    EXPECT_LE(t.sub_data.size(), 64u);
}

TEST(Rlogin, TakesTheOpeningWithTagAndDoorAndLeavesTheRest) {
    struct row {
        std::string bytes;
        rlogin_parse result;
        std::string tag, name, door, terminal, rest;
    };
    const std::string z(1, '\0');
    // The opening is a zero byte, then three fields that each end with one. In the first row the
    // second field gives the tag DP and the name, and the third gives the door after "xtrn=",
    // without the speed. With the second field empty, the name comes from the first. A missing
    // last field means more is to come, while a wrong first byte or 200 characters without an end
    // is bad.
    const row rows[] = {
        {z + "pw" + z + "[DP]Ena Tester" + z + "xtrn=velk/38400" + z + "keys", rlogin_parse::done, "DP", "Ena Tester",
         "velk", "", "keys"},
        {z + "ena" + z + "ena" + z + "ANSI-BBS/9600" + z, rlogin_parse::done, "", "ena", "", "ansi-bbs", ""},
        {z + "ena" + z + z + "vt100" + z, rlogin_parse::done, "", "ena", "", "vt100", ""},
        {z + "ena" + z + "ena", rlogin_parse::more, "", "", "", "", ""},
        {"x" + z + "a" + z + "b" + z + "c" + z, rlogin_parse::bad, "", "", "", "", ""},
        {z + std::string(200, 'a'), rlogin_parse::bad, "", "", "", "", ""},
    };
    for (const row& r : rows) {
        // A copy, because parse_rlogin takes the opening out of the text and leaves what follows
        // it.
        std::string bytes = r.bytes;
        rlogin_hello h;
        ASSERT_EQ(parse_rlogin(bytes, h), r.result) << r.name;
        if (r.result != rlogin_parse::done) continue;
        EXPECT_EQ(h.bbs_tag, r.tag);
        EXPECT_EQ(h.name, r.name);
        EXPECT_EQ(h.door, r.door);
        EXPECT_EQ(h.terminal, r.terminal);
        EXPECT_EQ(bytes, r.rest);
    }
}

TEST(TerminalProbe, TakesCursorReportsOutAndLeavesTheKeys) {
    // Two complete reports between keys. The arrow key ESC [ A is no report and stays, and so does
    // the unfinished ESC [ 12; at the end, whose rest may come with the next bytes.
    std::string bytes = "a\x1b[1;2Rb\x1b[50;132R\x1b[Ac\x1b[12;";
    const auto reports = take_cursor_reports(bytes);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].column, 2);
    EXPECT_EQ(reports[1].row, 50);
    EXPECT_EQ(reports[1].column, 132);
    EXPECT_EQ(bytes, "ab\x1b[Ac\x1b[12;");
    for (const char* plain : {"dumb", "unknown"}) EXPECT_TRUE(plain_terminal_type(plain));
    for (const char* ansi : {"ansi", "xterm", "ansi-bbs"}) EXPECT_FALSE(plain_terminal_type(ansi));
}

TEST(Config, ReadsDoorsAndSaysWhereAMistakeIs) {
    test_support::temp_dir dir;
    test_support::write_file(dir / "good.conf",
                             "# comment\nlisten-telnet = [::1]:2323\nnodes = 4\n[door velk]\ntitle = Velk\n"
                             "command = /usr/bin/velk \"two words\" {drop}\nlink = stdio\ndrop = exitinfo\n");
    std::string error;
    auto c = read_config(dir / "good.conf", error);
    ASSERT_TRUE(c) << error;
    // The brackets only part the address from the port and are not kept in the host.
    EXPECT_EQ(c->telnet.at(0).host, "::1");
    EXPECT_EQ(c->nodes, 4);
    ASSERT_EQ(c->doors.size(), 1u);
    // The quotes keep two words as one argument and are removed; {drop} is still unfilled here, as
    // door_arguments does that for each call.
    EXPECT_EQ(c->doors[0].command, (std::vector<std::string>{"/usr/bin/velk", "two words", "{drop}"}));
    EXPECT_TRUE(check_config(*c, error)) << error;

    // Each row pairs a faulty text with part of its message, starting at the line number, which
    // counts from 1.
    const std::pair<const char*, const char*> bad[] = {
        {"nodes = 0\n", ":1: nodes must be a number from 1 to 255"},
        {"nodse = 4\n", ":1: no setting called nodse"},
        {"listen-telnet = 2323\n", ":1: listen-telnet is HOST:PORT"},
        {"[door a]\ncommand = velk\n", ":2: command must start with the door's absolute path"},
        {"[door a]\ncommand = /bin/x \"open\n", ":2: a double quote is not closed"},
        {"[door a]\n[door a]\n", ":2: a second door called a"},
        {"[door a]\nlink = pipe\n", ":2: link is socket or stdio"},
    };
    for (const auto& [text, says] : bad) {
        test_support::write_file(dir / "bad.conf", text);
        // Cleared so that the message of the row before cannot satisfy the search.
        error.clear();
        EXPECT_FALSE(read_config(dir / "bad.conf", error)) << text;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

TEST(DoorArguments, FillsPlaceholdersInsideTheirOwnArgumentOnly) {
    door_entry d;
    d.command = {"/bin/door", "--node={node}", "{dir}", "{drop}", "{line}", "{fd}", "{nope}"};
    d.drop = drop_choice::door32;
    // A directory whose name holds a placeholder or blanks stays one argument, unexpanded.
    const auto argv = door_arguments(d, 3, "/n/{node} x/", "telnet:fd:3", 3);
    EXPECT_EQ(argv, (std::vector<std::string>{"/bin/door", "--node=3", "/n/{node} x/", "/n/{node} x/DOOR32.SYS",
                                              "telnet:fd:3", "3", "{nope}"}));
}

}  // namespace

#include "server/web_call.h"

namespace {

TEST(WebRelay, TurnsTheDoorsCp437IntoUtf8AndTheBrowsersKeysBack) {
    // Only the bytes above ASCII change; the colour sequence and the line end pass as they are.
    EXPECT_EQ(door_to_browser("\x1b[1;33m\xC9\xCD\xBB\r\n\xDB"), "\x1b[1;33m╔═╗\r\n█");
    // Keeps the start of an unfinished UTF-8 character from one message to the next, so each
    // connection needs its own.
    std::string pending;
    EXPECT_EQ(browser_to_door("ab\r", pending), "ab\r");
    // A character split between two messages, one CP437 lacks, a broken one.
    EXPECT_EQ(browser_to_door("\xC3", pending), "");
    // A9 completes the C3 kept from before to é, which is 82 in CP437. The euro sign and the stray
    // FF each become one question mark, and z follows untouched.
    EXPECT_EQ(browser_to_door("\xA9€\xFFz", pending), "\x82?" "?z");
    EXPECT_EQ(pending, "");
    EXPECT_EQ(browser_to_door("═", pending), "\xCD");
}

}  // namespace
