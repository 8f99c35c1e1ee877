// DOOR32.SYS and DOOR.SYS from files written after their published layouts,
// every field that reaches the record; short and damaged files; and which
// drop file the door takes when the BBS left several.
#include "tests/support/bbs_files.h"
#include "bbs/dropfiles.h"
#include "posix/env.h"

using namespace velk;

using namespace bbs_fixture;
using bbs::config;
using bbs::session;

namespace {

// Builds the eleven lines of a DOOR32.SYS for a telnet caller. The numbers in changes count lines
// from 1, so door32({{9, "0"}}) puts 0 where the 50 minutes stand and leaves the other ten lines
// alone. That lets a test spoil one field and check that the rest still arrive.
std::string door32(std::initializer_list<std::pair<int, std::string>> changes = {}) {
    return numbered_lines({"2", "7", "115200", "Mystic BBS 1.12", "14", "Ford Prefect", "Ix", "80", "50", "1", "3"},
                          changes);
}

std::vector<std::string> doorsys_lines() {
    return {"COM2:",      "19200",        "8",        "4",           "19200",    "Y",        "N",
            "Y",          "Y",            "Arthur Dent", "Cottington", "555 0100", "555 0199", "towel42",
            "90",         "123",          "03/14/88", "7560",        "45",       "GR",       "22",
            "N",          "1,2,3",        "3",        "01/01/99",    "12",       "Z",        "17",
            "33",         "100",          "999999",   "10/22/1975",  "/bbs/main", "/bbs/gen", "Zaphod Beeblebrox",
            "Earthman",   "02:30",        "Y",        "N",           "Y",        "7",        "0",
            "12/01/26",   "13:00",        "21:15",    "50",          "2",        "4321",     "65",
            "Knows where his towel is", "9", "77"};
}

std::string doorsys(std::initializer_list<std::pair<int, std::string>> changes = {}, size_t count = 52) {
    std::vector<std::string> l = doorsys_lines();
    l.resize(count);
    return numbered_lines(l, changes);
}

using DropFiles = DropFileDir;

}  // namespace

TEST_F(DropFiles, Door32SysTelnetCallerAndTheSocketForTheLink) {
    write_text(dir / "door32.sys", door32());
    bbs::read_drop_files();
    const bbs::exitinfo_image& d = session().d;
    EXPECT_EQ(session().drop_source, bbs::drop_kind::door32);
    EXPECT_EQ(session().link, "telnet:fd:7");
    EXPECT_EQ(session().ComPort, 1);
    EXPECT_EQ(+d.Baud, 65535);  // 115200 does not fit the record's 16 bits
    EXPECT_EQ(d.UserName.str(), "Ford Prefect");
    EXPECT_EQ(d.Handle.str(), "Ix");
    // The plus turns the field into a plain integer value, so the macro compares and prints a
    // number instead of taking a reference to the field in the record.
    EXPECT_EQ(+d.SecurityLevel, 80);
    EXPECT_EQ(+d.TimeLeft, 50);
    EXPECT_EQ(session().NodeNumber, 3);
    expect_ansi_caller_and_defaults();
    EXPECT_FALSE(session().ExitInfoLoaded);  // nothing goes back to this BBS
    EXPECT_EQ(captured, "");
}

TEST_F(DropFiles, Door32SysLineCases) {
    // Line number line of door32() is replaced by text, and the other members are what must come
    // out. Minutes of 0 or -20 both give 1, so the caller is never left without time. Node 200 is
    // kept, but 300 gives 1, not the 44 that would remain if it were cut to a byte.
    struct row {
        int line;
        std::string text;
        uint16_t baud;
        uint8_t com;
        std::string link;
        bool ansi, avatar;
        uint16_t time;
        uint8_t node;
    } rows[] = {
        {1, "0", 0, 0, "", true, false, 50, 3},               // local: no line at all
        {1, "1", 65535, 7, "", true, false, 50, 3},           // serial: the handle is the COM port
        {1, "x", 0, 0, "", true, false, 50, 3},               // a damaged type is no line
        // A handle that is no descriptor is kept, for the line to refuse.
        {2, "-3", 65535, 1, "telnet:fd:-3", true, false, 50, 3},
        {2, "", 65535, 1, "telnet:fd:", true, false, 50, 3},
        {3, "0", 38400, 1, "telnet:fd:7", true, false, 50, 3},  // a remote line without a speed
        {3, "2400", 2400, 1, "telnet:fd:7", true, false, 50, 3},
        {9, "0", 65535, 1, "telnet:fd:7", true, false, 1, 3},
        {9, "-20", 65535, 1, "telnet:fd:7", true, false, 1, 3},
        {10, "0", 65535, 1, "telnet:fd:7", false, false, 50, 3},
        {10, "2", 65535, 1, "telnet:fd:7", true, true, 50, 3},
        {10, "3", 65535, 1, "telnet:fd:7", true, false, 50, 3},  // RIP speaks ANSI
        {11, "0", 65535, 1, "telnet:fd:7", true, false, 50, 1},
        {11, "300", 65535, 1, "telnet:fd:7", true, false, 50, 1},
        {11, "200", 65535, 1, "telnet:fd:7", true, false, 50, 200},
    };
    for (const row& r : rows) {
        // The session is shared by the whole program, so without this reset and the zeroed record
        // a value from the row before could make a check pass that should fail.
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        write_text(dir / "door32.sys", door32({{r.line, r.text}}));
        bbs::read_drop_files();
        const std::string where = "line " + std::to_string(r.line) + " \"" + r.text + "\"";
        EXPECT_EQ(+session().d.Baud, r.baud) << where;
        EXPECT_EQ(session().ComPort, r.com) << where;
        EXPECT_EQ(session().link, r.link) << where;
        EXPECT_EQ(session().AnsiOn, r.ansi) << where;
        EXPECT_EQ(session().AvatarOn, r.avatar) << where;
        EXPECT_EQ((session().d.Attribute & 0x08) != 0, r.ansi) << where;
        EXPECT_EQ((session().d.Attribute2 & 0x02) != 0, r.avatar) << where;
        EXPECT_EQ(+session().d.TimeLeft, r.time) << where;
        EXPECT_EQ(session().NodeNumber, r.node) << where;
    }
}

TEST_F(DropFiles, DoorSysLaterFormEveryField) {
    write_text(dir / "DOOR.SYS", doorsys());
    bbs::read_drop_files();
    const bbs::exitinfo_image& d = session().d;
    EXPECT_EQ(session().drop_source, bbs::drop_kind::doorsys);
    EXPECT_EQ(session().ComPort, 2);
    EXPECT_EQ(session().link, "");
    EXPECT_EQ(+d.Baud, 19200);
    EXPECT_EQ(session().NodeNumber, 4);
    EXPECT_EQ(d.UserName.str(), "Arthur Dent");
    EXPECT_EQ(d.Location.str(), "Cottington");
    EXPECT_EQ(d.VoicePhone.str(), "555 0100");
    EXPECT_EQ(d.DataPhone.str(), "555 0199");
    EXPECT_EQ(d.Password.str(), "");  // the door has no use for it
    EXPECT_EQ(+d.SecurityLevel, 90);
    EXPECT_EQ(+d.TimesCalled, 123);
    // The slashes of the file become dashes in the record. The birth date also loses its century
    // on the way: 10/22/1975 is stored as 10-22-75, which fills eight characters.
    EXPECT_EQ(d.LastDate.str(), "03-14-88");
    EXPECT_EQ(+d.TimeLeft, 45);
    EXPECT_TRUE(session().AnsiOn);
    EXPECT_EQ(+d.Attribute, 0x0E);
    EXPECT_EQ(+d.ScreenLength, 22);
    EXPECT_EQ(+d.UploadFiles, 17);
    EXPECT_EQ(+d.DownloadFiles, 33);
    EXPECT_EQ(d.BirthDate.str(), "10-22-75");
    EXPECT_EQ(config().c.SysopName.str(), "Zaphod Beeblebrox");
    EXPECT_EQ(d.Handle.str(), "Earthman");
    EXPECT_EQ(+d.EventStatus, 1);
    EXPECT_EQ(d.EventTime.str(), "02:30");
    EXPECT_EQ(d.LastTime.str(), "21:15");
    EXPECT_EQ(+d.UploadKB, 4321);
    EXPECT_EQ(+d.DownloadKB, 65);
    EXPECT_EQ(d.Comment.str(), "Knows where his towel is");
    EXPECT_EQ(+d.MsgsPosted, 77);
    EXPECT_EQ(+d.LanguageNumber, 1);
    EXPECT_EQ(+d.DateFormat, 1);
    EXPECT_FALSE(session().ExitInfoLoaded);
}

TEST_F(DropFiles, DoorSysFirstFormAndDamagedFiles) {
    // The 31-line form: the caller is all there, the later fields are empty.
    write_text(dir / "door.sys", doorsys({}, 31));
    bbs::read_drop_files();
    EXPECT_EQ(session().d.UserName.str(), "Arthur Dent");
    EXPECT_EQ(+session().d.SecurityLevel, 90);
    EXPECT_EQ(+session().d.DownloadFiles, 33);
    EXPECT_EQ(session().d.BirthDate.str(), "");
    EXPECT_EQ(session().d.Handle.str(), "");
    EXPECT_EQ(+session().d.EventStatus, 0);
    EXPECT_EQ(config().c.SysopName.str(), "");

    // The later members are the values expected after reading file. A screen length of 0 or none
    // at all gives 23, "rip" counts as ANSI in lower case too, and a name of 200 letters is cut to
    // 35. A birth date that is not in the expected form is only cut to eight characters, as in
    // "1975-10-". The row with the NUL byte gives its length, as the text would otherwise end
    // before its first character.
    struct row {
        std::string file;
        uint16_t baud;
        uint8_t com;
        bool ansi;
        uint16_t time, screen;
        std::string name, birth;
    } rows[] = {
        {doorsys({{1, "COM0:"}}), 0, 0, true, 45, 22, "Arthur Dent", "10-22-75"},      // local
        {doorsys({{1, "garbage"}}), 0, 0, true, 45, 22, "Arthur Dent", "10-22-75"},
        {doorsys({{2, "0"}}), 38400, 2, true, 45, 22, "Arthur Dent", "10-22-75"},
        {doorsys({{20, "NG"}, {21, "0"}}), 19200, 2, false, 45, 23, "Arthur Dent", "10-22-75"},
        {doorsys({{20, "rip"}, {19, "0"}}), 19200, 2, true, 1, 22, "Arthur Dent", "10-22-75"},
        {doorsys({{32, "1975-10-22"}, {37, "none"}}), 19200, 2, true, 45, 22, "Arthur Dent", "1975-10-"},
        {doorsys({{10, std::string(200, 'A')}}), 19200, 2, true, 45, 22, std::string(35, 'A'), "10-22-75"},
        {"COM1:\r\n2400\r\n", 2400, 1, false, 1, 23, "", ""},                         // cut short
        {std::string("\x00\xFF\x1A junk", 8), 0, 0, false, 1, 23, "", ""},            // not text at all
        {"", 0, 0, false, 1, 23, "", ""},
    };
    for (const row& r : rows) {
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        write_text(dir / "door.sys", r.file);
        captured.clear();
        // A file that names no caller starts no call.
        EXPECT_EQ(halts(bbs::read_drop_files), r.name.empty() ? std::optional<int>(0) : std::nullopt);
        // Built after the read, so a failing check also shows what the door printed, followed by
        // the start of the file.
        const std::string where = bbs_fixture::captured + r.file.substr(0, 40);
        // These checks also run for files that ended the door. What the file did give has to be in
        // the session by then: the two-line file still yields 2400 baud and port 1, with 1 minute
        // and 23 screen lines filled in.
        EXPECT_EQ(+session().d.Baud, r.baud) << where;
        EXPECT_EQ(session().ComPort, r.com) << where;
        EXPECT_EQ(session().AnsiOn, r.ansi) << where;
        EXPECT_EQ(+session().d.TimeLeft, r.time) << where;
        EXPECT_EQ(+session().d.ScreenLength, r.screen) << where;
        EXPECT_EQ(session().d.UserName.str(), r.name) << where;
        EXPECT_EQ(session().d.BirthDate.str(), r.birth) << where;
    }
}

TEST_F(DropFiles, DornodeNamesTheNodeOverTheFile) {
    setenv("DORNODE", "12", 1);
    write_text(dir / "DOOR32.SYS", door32());
    bbs::read_drop_files();
    EXPECT_EQ(session().NodeNumber, 12);
}

TEST_F(DropFiles, ExitInfoFirstThenDoor32ThenDoorSysThenDorInfo) {
    MAKE_SYSTEM("UserName = Record Caller\nBaud = 2400\n");
    const std::string dorinfo = "BBS\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nDorinfo\r\nCaller\r\n";
    write_text(dir / "door32.sys", door32());
    write_text(dir / "DOOR.SYS", doorsys());
    write_text(dir / "DORINFO1.DEF", dorinfo);
    // The steps build on each other and cannot be reordered: each removes the file that won the
    // step before, so the next kind in rank is the best one left. The first has nothing to remove,
    // hence the null.
    struct step {
        const char* remove_before;
        bbs::drop_kind kind;
        const char* name;
    } steps[] = {
        {nullptr, bbs::drop_kind::exitinfo, "Record Caller"},
        {"EXITINFO.BBS", bbs::drop_kind::door32, "Ford Prefect"},
        {"door32.sys", bbs::drop_kind::doorsys, "Arthur Dent"},
        {"DOOR.SYS", bbs::drop_kind::dorinfo, "Dorinfo Caller"},
    };
    for (const step& s : steps) {
        if (s.remove_before) fs::remove(dir / s.remove_before);
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        bbs::read_drop_files();
        EXPECT_EQ(session().drop_source, s.kind) << s.name;
        EXPECT_EQ(session().d.UserName.str(), s.name);
    }
    // None left: the message a missing EXITINFO.BBS always gave.
    fs::remove(dir / "DORINFO1.DEF");
    captured.clear();
    EXPECT_EQ(halts([] { bbs::read_drop_files(); }), 0);
    EXPECT_EQ(captured, "\xFE Error opening EXITINFO.BBS!\r\n");
}

TEST_F(DropFiles, ANamedFileOrNodeDirectoryWins) {
    // Leaves an EXITINFO.BBS in the system directory. It ranks before the other kinds, so "Record
    // Caller" would turn up below if the search ever went back there.
    MAKE_SYSTEM("UserName = Record Caller\nBaud = 2400\n");
    fs::create_directories(dir / "node2");
    write_text(dir / "node2" / "door32.sys", door32({{6, "Node Two"}}));
    write_text(dir / "node2" / "door.sys", doorsys({{10, "Named Door Sys"}}));

    // A node directory is searched instead of the system directory.
    session().drop_directory = (dir / "node2").string() + "/";
    bbs::read_drop_files();
    // Both files in node2 could serve; DOOR32.SYS ranks before DOOR.SYS, so its caller is the one
    // taken.
    EXPECT_EQ(session().d.UserName.str(), "Node Two");

    // One file named is the only one read, whatever else lies beside it.
    session() = bbs::session_record{};
    std::memset(&session().d, 0, sizeof session().d);
    session().drop_directory = (dir / "node2").string() + "/";
    session().drop_file = "door.sys";
    bbs::read_drop_files();
    EXPECT_EQ(session().d.UserName.str(), "Named Door Sys");

    // A named file that is not there ends the door like a missing EXITINFO.BBS.
    session().drop_file = "DOOR32.SYS";
    // The door.sys beside it and the EXITINFO.BBS in the system directory are still there, so the
    // halt below shows that a named file has no substitute.
    fs::remove(dir / "node2" / "door32.sys");
    captured.clear();
    EXPECT_EQ(halts([] { bbs::read_drop_files(); }), 0);
    EXPECT_EQ(captured, "\xFE Error opening DOOR32.SYS!\r\n");
}

// A damaged drop file reads as before, and the log has one line that names
// the file and what was wrong with it; a file that names no caller starts
// no call. Every kind of file that is read and not only found says where
// it was looked for when it does not open.
TEST_F(DropFiles, ADamagedFileIsToldInOneLogLine) {
    const std::string dorinfo = numbered_lines({"BBS", "Sam", "Sysop", "COM2", "2400 BAUD,N,8,1", "0", "Ford", "Prefect",
                                                "Betelgeuse", "1", "80", "50"});
    const std::string lines4 = "COM1:\r\n2400\r\n8\r\n1\r\n";
    // Several faults are joined by "; " into the one text of told. A DOOR.SYS counts as cut short
    // below 31 lines, so 40 lines bring no complaint, and the lines missing at the end are not
    // listed one by one: the four-line file reports its end and the missing name. In the row with
    // control bytes the literal is split after \x9B, as the 2 would otherwise be read as one more
    // hex digit.
    struct row {
        const char* file;
        std::string text, told;  // told: the log's line after "is damaged: ", empty for none
        bool starts;
    } rows[] = {
        {"door.sys", doorsys(), "", true},
        {"door.sys", lines4, "it ends after line 4 of 31; no caller's name on line 10: the call cannot start", false},
        {"door.sys", doorsys({{15, "lots"}, {19, ""}}),
         "line 15 (the security level) \"lots\" is not a number, read as 0; "
         "line 19 (the minutes left) \"\" is not a number, read as 0", true},
        {"door.sys", doorsys({{1, "serial"}}), "line 1 (the COM port) \"serial\" is not COMn:, read as COM0:", true},
        // Control bytes in a damaged line reach neither the log nor a terminal.
        {"door.sys", doorsys({{1, "\x1B]52;c;eA==\x07\x9B" "2J"}}), "line 1 (the COM port) \"?]52;c;eA==??2J\" is not COMn:, read as COM0:", true},
        {"door.sys", doorsys({}, 40), "", true},  // the first form and some more
        {"door32.sys", door32(), "", true},
        {"door32.sys", numbered_lines({"2", "7", "115200", "BBS", "14", "Ford Prefect", "Ix", "80", "50"}),
         "it ends after line 9 of 11", true},
        {"door32.sys", door32({{8, "1O0"}, {11, "three"}}),
         "line 8 (the security level) \"1O0\" is not a number, read as 0; line 11 (the node) \"three\" is not a number, read as 0",
         true},
        {"door32.sys", door32({{6, "  "}}), "no caller's name on line 6: the call cannot start", false},
        {"door32.sys", "", "it is empty; no caller's name on line 6: the call cannot start", false},
        {"DORINFO1.DEF", dorinfo, "", true},
        {"DORINFO1.DEF", numbered_lines({"BBS", "Sam", "Sysop", "COMX", "fast", "0", "Ford", "Prefect", "Here", "1", "-", "50"}),
         "line 4 (the COM port) \"COMX\" is not COMn; line 5 (the speed) \"fast\" is not a number, read as 0; "
         "line 11 (the security level) \"-\" is not a number, read as 0", true},
    };
    config().c.LogFileName.set(sys() + "RA.LOG");
    // The log line carries the date.
    test_support::slot_override<decltype(platform::pc.get_date)> date(
        platform::pc.get_date, [](int& y, int& m, int& d, int& dow) { y = 2026, m = 12, d = 20, dow = 0; });
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + ": " + r.text.substr(0, 30));
        session() = bbs::session_record{};
        std::memset(&session().d, 0, sizeof session().d);
        // A drop file left by another row could outrank this one, as door32.sys does door.sys, and
        // an old log would upset the count of lines below.
        for (const char* f : {"door.sys", "door32.sys", "DORINFO1.DEF", "RA.LOG"}) fs::remove(dir / f);
        write_text(dir / r.file, r.text);
        captured.clear();
        // An exit code of 0 means the door ended itself; an empty result means the read came back
        // and the call can start.
        EXPECT_EQ(halts(bbs::read_drop_files), r.starts ? std::nullopt : std::optional<int>(0));
        const std::vector<uint8_t> bytes = read_bytes(dir / "RA.LOG");
        const std::string log(bytes.begin(), bytes.end());
        if (std::string(r.told).empty()) {
            EXPECT_EQ(log, "");
            continue;
        }
        std::string shown_as = r.file;
        // The cast matters because toupper is undefined for negative values, which a plain char
        // can have.
        for (char& c : shown_as) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The kind stands in capitals and the path keeps the spelling on disk, so a line for
        // door.sys starts its message with DOOR.SYS and then gives the path ending in door.sys.
        const std::string line = shown_as + " " + sys() + r.file + " is damaged: " + r.told + "\r\n";
        // Only the end is compared, because the line opens with the date.
        EXPECT_TRUE(log.ends_with(line)) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // Damage that still lets the call start is told in the log alone; the caller sees nothing
        // of it.
        EXPECT_EQ(captured, r.starts ? "" : "\xFE " + shown_as + " names no caller!\r\n");
    }

    // Named on the command line and not there: the log says so.
    fs::create_directory(dir / "node2");
    // The directory node2 is empty, so each of the four kinds fails to open. EXITINFO.BBS is the
    // one whose name is not logged as it was given: the path shows the door's own spelling,
    // ExitInfo.BBS.
    for (const char* named : {"door32.sys", "DOOR.SYS", "EXITINFO.BBS", "DORINFO2.DEF"}) {
        SCOPED_TRACE(named);
        fs::remove(dir / "RA.LOG");
        session() = bbs::session_record{};
        session().drop_directory = sys() + "node2/";
        session().drop_file = named;
        EXPECT_EQ(halts(bbs::read_drop_files), 0);
        const std::vector<uint8_t> log = read_bytes(dir / "RA.LOG");
        const std::string told = "No drop file: " + sys() + "node2/" +
                                 (std::string(named) == "EXITINFO.BBS" ? "ExitInfo.BBS" : named) +
                                 ": No such file or directory; named on the command line\r\n";
        EXPECT_TRUE(std::string(log.begin(), log.end()).ends_with(told)) << std::string(log.begin(), log.end());
    }
}

// Capitals and small letters are alike, but a DORINFO name needs its node digit: DORINFO3.DEF is
// known and dorinfo.def is not.
TEST_F(DropFiles, KindsByName) {
    EXPECT_EQ(bbs::drop_kind_of("EXITINFO.BBS"), bbs::drop_kind::exitinfo);
    EXPECT_EQ(bbs::drop_kind_of("door32.sys"), bbs::drop_kind::door32);
    EXPECT_EQ(bbs::drop_kind_of("Door.Sys"), bbs::drop_kind::doorsys);
    EXPECT_EQ(bbs::drop_kind_of("DORINFO3.DEF"), bbs::drop_kind::dorinfo);
    EXPECT_EQ(bbs::drop_kind_of("dorinfo.def"), bbs::drop_kind::none);
    EXPECT_EQ(bbs::drop_kind_of("chain.txt"), bbs::drop_kind::none);
}
