/*
 * Checks how bbs::read_dorinfo() turns a DORINFO file, the DORINFO and DORNODE variables and the
 * USERON.BBS list into the caller, port and node of a session. The tests write their files into a
 * scratch directory, set up the shared session() and config(), call the reader and look at what it
 * left there and on the screen. Two flags set beforehand steer it: ExitInfoLoaded limits what is
 * taken from the file, and ConfigLoaded protects the sysop's name and switches off the DORINFO
 * variable. Both records outlive a read, so loops over several cases reset the session each time.
 */
#include "tests/support/bbs_files.h"
#include "bbs/dropfiles.h"

using namespace velk;

using namespace bbs_fixture;
using bbs::config;
using bbs::session;

namespace {

// Twelve lines as a BBS writes them, each replaceable.
std::string dorinfo(std::initializer_list<std::pair<int, std::string>> changes = {}) {
    return numbered_lines({"Velk Test BBS", "Sam", "Sysop", "COM2", "2400 BAUD,N,8,1", "1", "Ford", "Prefect",
                           "Betelgeuse", "1", "80", "50"},
                          changes);
}

// Builds USERON.BBS as records of 104 bytes: the name's length in byte 0, the name from byte 1 and
// the node in byte 72, the rest zero. A name has to stay below 72 characters, or the node would
// overwrite part of it.
std::vector<uint8_t> useron(std::initializer_list<std::pair<std::string, uint8_t>> callers) {
    std::vector<uint8_t> b;
    for (const auto& [name, node] : callers) {
        std::vector<uint8_t> r(104, 0);
        r[0] = static_cast<uint8_t>(name.size());
        std::copy(name.begin(), name.end(), r.begin() + 1);
        r[72] = node;
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

using DorInfo = DropFileDir;

TEST_F(DorInfo, TheWholeCallerWhenNoExitInfo) {
    write_text(dir / "DORINFO1.DEF", dorinfo());
    bbs::read_dorinfo();
    const bbs::exitinfo_image& d = session().d;
    EXPECT_EQ(session().ComPort, 2);
    EXPECT_EQ(session().NodeNumber, 1);
    EXPECT_EQ(+d.Baud, 2400);
    EXPECT_EQ(+d.WantsChat, 1);
    EXPECT_EQ(d.UserName.str(), "Ford Prefect");
    EXPECT_EQ(d.Location.str(), "Betelgeuse");
    EXPECT_EQ(+d.SecurityLevel, 80);
    EXPECT_EQ(+d.TimeLeft, 50);
    EXPECT_EQ(config().c.SysopName.str(), "Sam Sysop");
    // ANSI from the digit, and the values DORINFO cannot give.
    expect_ansi_caller_and_defaults();
    EXPECT_EQ(captured, "");
}

TEST_F(DorInfo, LineEdgeCases) {
    struct row {
        int line;
        std::string text;
        uint16_t baud;
        uint8_t wants_chat, com, attribute, attribute2;
        bool avatar;
        uint16_t security, time;
    } rows[] = {
        {5, "2400", 0, 1, 2, 0x0E, 0x01, false, 80, 50},          // no space: local
        {5, "0 BAUD,N,8,1", 0, 1, 2, 0x0E, 0x01, false, 80, 50},
        {5, "38400 BAUD,N,8,1", 38400, 1, 2, 0x0E, 0x01, false, 80, 50},
        {5, "", 0, 1, 2, 0x0E, 0x01, false, 80, 50},
        {6, "01", 2400, 0, 2, 0x0E, 0x01, false, 80, 50},
        {6, " 1", 2400, 0, 2, 0x0E, 0x01, false, 80, 50},
        {6, "0", 2400, 0, 2, 0x0E, 0x01, false, 80, 50},
        {4, "COM0", 2400, 1, 0, 0x0E, 0x01, false, 80, 50},
        {4, "COM", 2400, 1, 0, 0x0E, 0x01, false, 80, 50},
        {4, "COM9", 2400, 1, 9, 0x0E, 0x01, false, 80, 50},
        {10, "0", 2400, 1, 2, 0x06, 0x01, false, 80, 50},
        {10, "2", 2400, 1, 2, 0x06, 0x03, true, 80, 50},
        {10, "3", 2400, 1, 2, 0x0E, 0x03, true, 80, 50},
        {10, "", 2400, 1, 2, 0x06, 0x01, false, 80, 50},
        {11, "lots", 2400, 1, 2, 0x0E, 0x01, false, 0, 50},
        {11, " 100 ", 2400, 1, 2, 0x0E, 0x01, false, 100, 50},
        {12, "99999999999", 2400, 1, 2, 0x0E, 0x01, false, 80, 0},
        {12, "70000", 2400, 1, 2, 0x0E, 0x01, false, 80, 65535},  // the most 16 bits hold
        {12, "-1", 2400, 1, 2, 0x0E, 0x01, false, 80, 0},
        {11, "70000", 2400, 1, 2, 0x0E, 0x01, false, 65535, 50},
        {11, "-1", 2400, 1, 2, 0x0E, 0x01, false, 0, 50},
        {5, "65536 BAUD,N,8,1", 65535, 1, 2, 0x0E, 0x01, false, 80, 50},  // a remote caller still
        {5, "-2400 BAUD,N,8,1", 0, 1, 2, 0x0E, 0x01, false, 80, 50},
    };
    for (const row& r : rows) {
        write_text(dir / "DORINFO1.DEF", dorinfo({{r.line, r.text}}));
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        bbs::read_dorinfo();
        SCOPED_TRACE("line " + std::to_string(r.line) + " \"" + r.text + "\"");
        EXPECT_EQ(+session().d.Baud, r.baud);
        EXPECT_EQ(+session().d.WantsChat, r.wants_chat);
        EXPECT_EQ(session().ComPort, r.com);
        EXPECT_EQ(+session().d.Attribute, r.attribute);
        EXPECT_EQ(+session().d.Attribute2, r.attribute2);
        EXPECT_EQ(session().AvatarOn, r.avatar);
        EXPECT_TRUE(session().AnsiOn);   // never turned off by DORINFO
        EXPECT_EQ(+session().d.SecurityLevel, r.security);
        // A time of 0 stays 0 here; read_dorinfo() does not raise it to a minute.
        EXPECT_EQ(+session().d.TimeLeft, r.time);
    }
}

TEST_F(DorInfo, LongShortAndDamagedFiles) {
    // Lines of 10,000 characters: only the start of each counts, and the
    // lines after them are still where they belong.
    const std::string x(10000, 'x'), y(10000, 'y');
    write_text(dir / "DORINFO1.DEF", dorinfo({{2, x}, {3, y}, {7, x}, {8, y}, {9, y}}));
    bbs::read_dorinfo();
    EXPECT_EQ(session().d.UserName.str(), std::string(35, 'x'));
    EXPECT_EQ(session().d.Location.str(), std::string(25, 'y'));
    EXPECT_EQ(config().c.SysopName.str(), std::string(35, 'x'));
    EXPECT_EQ(+session().d.SecurityLevel, 80);
    EXPECT_EQ(+session().d.TimeLeft, 50);

    // A name of blanks, surnames of blanks: trimmed to what is there.
    write_text(dir / "DORINFO1.DEF", dorinfo({{7, "  Ford "}, {8, "   "}}));
    session() = bbs::session_record{};
    bbs::read_dorinfo();
    EXPECT_EQ(session().d.UserName.str(), "Ford");

    // Four lines only: the rest reads empty, and without the caller's name
    // there is no call to start.
    write_text(dir / "DORINFO1.DEF", "BBS\r\nSam\r\nSysop\r\nCOM3");
    session() = bbs::session_record{};
    std::memset(&session().d, 0, sizeof session().d);
    EXPECT_EQ(halts(bbs::read_dorinfo), 0);
    EXPECT_EQ(captured, "\xFE DORINFO1.DEF names no caller!\r\n");
    captured.clear();
    // The fourth line has no line end and still counts, and the port is set before the door ends.
    EXPECT_EQ(session().ComPort, 3);
    EXPECT_EQ(+session().d.Baud, 0);
    EXPECT_TRUE(session().d.UserName.empty());
    EXPECT_EQ(+session().d.TimeLeft, 0);

    // Empty and binary garbage: no crash, nothing from outside the file.
    for (const std::string& junk : {std::string(), std::string("\x00\xFF\x1A\x01\r\r\n\x80garbage", 16)}) {
        // The second text has its length given, as it starts with a NUL byte that would otherwise
        // leave it empty.
        write_text(dir / "DORINFO1.DEF", junk);
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        EXPECT_EQ(halts(bbs::read_dorinfo), 0);
        EXPECT_EQ(session().ComPort, 0);
        EXPECT_EQ(+session().d.Baud, 0);
        // The default screen length is filled in even when the file gives nothing.
        EXPECT_EQ(+session().d.ScreenLength, 23);
    }
}

// The record from EXITINFO.BBS takes precedence: the file says Ford Prefect at 2400 baud, but name
// and speed stay as they were. The screen length of 0 shows that the defaults are not filled in
// either.
TEST_F(DorInfo, WithExitInfoOnlyThePortAndTheSysop) {
    session().ExitInfoLoaded = true;
    session().d.UserName.set("Arthur Dent");
    session().d.Baud = 0;
    write_text(dir / "DORINFO1.DEF", dorinfo());
    bbs::read_dorinfo();
    EXPECT_EQ(session().ComPort, 2);
    EXPECT_EQ(session().d.UserName.str(), "Arthur Dent");
    EXPECT_EQ(+session().d.Baud, 0);
    EXPECT_EQ(+session().d.ScreenLength, 0);
    EXPECT_EQ(config().c.SysopName.str(), "Sam Sysop");   // CONFIG.RA was not read

    config().ConfigLoaded = true;
    config().c.SysopName.set("From Config");
    bbs::read_dorinfo();
    EXPECT_EQ(session().ComPort, 2);
    EXPECT_EQ(config().c.SysopName.str(), "From Config");
}

TEST_F(DorInfo, MissingFile) {
    // With EXITINFO.BBS the door carries on without a port.
    session().ExitInfoLoaded = true;
    bbs::read_dorinfo();
    EXPECT_EQ(session().ComPort, 0);
    EXPECT_EQ(captured, "");

    // Without a record from EXITINFO.BBS this file is the only source for the caller, so its
    // absence now ends the door.
    session().ExitInfoLoaded = false;
    EXPECT_EQ(halts(bbs::read_dorinfo), 0);
    EXPECT_EQ(captured,
              "\xFE Error opening DORINFO?.DEF!\r\n"
              "\xFE TOVA requires either EXITINFO.BBS (RA) or DORINFO?.DEF!\r\n\a\a\a");
}

TEST_F(DorInfo, NodeFromTheVariables) {
    fs::create_directory(dir / "node");
    // The port in each file equals the digit in its name, so ComPort tells which file was opened.
    for (int n : {3, 7}) write_text(dir / "node" / ("DORINFO" + std::to_string(n) + ".DEF"), dorinfo({{4, "COM" + std::to_string(n)}}));
    write_text(dir / "DORINFO1.DEF", dorinfo({{4, "COM1"}}));
    // Blanks around either variable are ignored. Without DORNODE the digit in the file name gives
    // the node. A DORNODE that cannot be used gives 1 and not that digit, and 258 is refused, not
    // cut to its low byte 2. "DEF" names no file, so the port stays 0.
    struct row {
        std::string dorinfo, dornode;
        uint8_t node, com;
    } rows[] = {
        {" " + sys() + "node/DORINFO3.DEF  ", "", 3, 3},
        {sys() + "node/DORINFO3.DEF", "12", 1, 3},
        {sys() + "node/DORINFO3.DEF", " 7 ", 7, 3},
        {sys() + "node/DORINFO3.DEF", "0", 1, 3},
        {sys() + "node/DORINFO3.DEF", "-1", 1, 3},
        {sys() + "node/DORINFO3.DEF", "258", 1, 3},
        {sys() + "node/DORINFO7.DEF", "x", 1, 7},
        {"DEF", "", 1, 0},
    };
    for (const row& r : rows) {
        setenv("DORINFO", r.dorinfo.c_str(), 1);
        // An empty string in a row stands for a variable that is not set at all, so one left by an
        // earlier row has to be removed.
        if (r.dornode.empty()) unsetenv("DORNODE");
        else setenv("DORNODE", r.dornode.c_str(), 1);
        session() = bbs::session_record{};
        session().ExitInfoLoaded = true;   // a missing file is no error then
        bbs::read_dorinfo();
        SCOPED_TRACE(r.dorinfo + " / " + r.dornode);
        EXPECT_EQ(session().NodeNumber, r.node);
        EXPECT_EQ(session().ComPort, r.com);
    }

    // Once CONFIG.RA is read, the variable no longer names the file.
    setenv("DORINFO", (sys() + "node/DORINFO3.DEF").c_str(), 1);
    unsetenv("DORNODE");
    // The flag stays set from here on, so this part has to follow the rows above, which need the
    // variable to name the file.
    config().ConfigLoaded = true;
    session() = bbs::session_record{};
    bbs::read_dorinfo();
    EXPECT_EQ(session().NodeNumber, 1);
    EXPECT_EQ(session().ComPort, 1);
}

TEST_F(DorInfo, NodeFromTheOnLineList) {
    write_text(dir / "DORINFO1.DEF", dorinfo());
    // The list is searched for "Ford Prefect", the name in DORINFO1.DEF, and node is what must
    // come out; 1 means no record matched. With 254 blank records in front the caller is the 255th
    // and is found, with 255 he is not. The file cut to 104 + 80 bytes still has the second node
    // byte, at 104 + 72, but an incomplete record does not count, so the first record's 4 stands.
    struct row {
        std::vector<uint8_t> file;
        uint8_t node;
    } rows[] = {
        {useron({{"Zaphod", 2}, {"Ford Prefect", 4}, {"Arthur", 5}}), 4},
        {useron({{"Ford Prefect", 4}, {"Trillian", 2}, {"Ford Prefect", 6}}), 6},  // the last one
        {useron({{"FORD PREFECT", 4}, {"ford prefect", 5}}), 1},                  // case counts
        {useron({{"Ford Prefec", 4}, {"Ford Prefect ", 5}}), 1},                  // length counts
        {useron({{"Ford Prefect", 0}}), 0},                                        // taken as it is
        {useron({{"Ford Prefect", 200}}), 200},
        // One record a node, and a node number fits a byte: nothing past
        // the 255th record is read.
        {[] { auto b = useron({{"Ford Prefect", 7}}); b.insert(b.begin(), 254 * 104, 0); return b; }(), 7},
        {[] { auto b = useron({{"Ford Prefect", 7}}); b.insert(b.begin(), 255 * 104, 0); return b; }(), 1},
        {[] { auto b = useron({{"Ford Prefect", 4}, {"Ford Prefect", 6}}); b.resize(104 + 80); return b; }(), 4},
        {{}, 1},
    };
    for (const row& r : rows) {
        write_bytes(dir / "USERON.BBS", r.file);
        session() = bbs::session_record{};
        bbs::read_dorinfo();
        EXPECT_EQ(session().NodeNumber, r.node);
    }

    // Missing: the node stays.
    fs::remove(dir / "USERON.BBS");
    // The session is not reset here: the node is still the 1 from the empty list, and a missing
    // list must not change it.
    bbs::read_dorinfo();
    EXPECT_EQ(session().NodeNumber, 1);
}

}  // namespace
