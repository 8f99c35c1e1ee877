/*
 * Makes folders of BBS files from text descriptions with the velk-bbs program and checks them
 * three ways: as raw bytes at fixed offsets, through the door's own language reader, and by what
 * show prints. A test that reads these files calls MAKE_SYSTEM or make() first; run then starts
 * the program again on what they left in dir, while word and text pick values out of the bytes.
 * Files that are cut short, too long or held by another process, and descriptions with mistakes,
 * test the error messages.
 */
#include <cstdio>
#include <sstream>

#include "tests/support/bbs_files.h"
#include "tests/support/child_hold.h"
#include "bbs/records.h"
#include "bbs/language.h"

using namespace velk;

using namespace bbs_fixture;

namespace {

// The exit code, or -1 when popen fails or the command does not exit normally; output holds
// standard output and standard error together.
struct run_result {
    int status;
    std::string output;
};

run_result run(const std::string& args) {
    const std::string cmd = "'" + tool() + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    run_result r{-1, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// getline takes off the LF and the loop the CR. A line end at the very end of the file starts no
// further line, so twelve lines that each end in CR LF count as 12, not 13.
std::vector<std::string> lines_of(const std::vector<uint8_t>& b) {
    std::vector<std::string> lines;
    std::string s(b.begin(), b.end()), line;
    std::istringstream in(s);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Low byte first: 38400 is 0x9600, stored as 00 96. Nothing checks the offset, so both bytes must
// lie within b.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// A length byte, then that many characters: 5 followed by "09:30" takes six bytes.
std::string text(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at + 1, b.begin() + at + 1 + b[at]); }

using Tool = Bbs;

TEST_F(Tool, MakeWritesEveryFileAtItsSize) {
    MAKE_SYSTEM();
    // A size of 0 marks a file of no fixed length: it must hold at least one record and no part of
    // one. Only then is record looked at.
    struct row {
        const char* name;
        size_t size, record;
    } rows[] = {{"EXITINFO.BBS", 1493, 0}, {"CONFIG.RA", 3186, 0}, {"LANGUAGE.RA", 466, 0},
                {"USERON.BBS", 208, 104},  {"USERS.BBS", 0, 158},   {"MSGINFO.BBS", 406, 0}};
    for (const row& r : rows) {
        ASSERT_TRUE(fs::exists(dir / r.name)) << r.name;
        const size_t size = fs::file_size(dir / r.name);
        if (r.size) {
            EXPECT_EQ(size, r.size) << r.name;
        } else {
            EXPECT_TRUE(size >= r.record && size % r.record == 0) << r.name;
        }
    }
    EXPECT_EQ(lines_of(read_bytes(dir / "DORINFO1.DEF")).size(), 12u);
    EXPECT_EQ(read_bytes(dir / "PAGESTAT.RA"), (std::vector<uint8_t>{'1', '\r', '\n'}));
    EXPECT_TRUE(fs::exists(dir / "LIMITS.CTL"));
    EXPECT_TRUE(fs::exists(dir / "PAGE.RA"));
    EXPECT_TRUE(fs::exists(dir / "ENGLISH.RAL"));
    EXPECT_TRUE(fs::is_directory(dir / "TEXT"));

    // Everything points at the directory itself.
    const auto config = read_bytes(dir / "CONFIG.RA");
    EXPECT_EQ(text(config, 1056), sys());
    EXPECT_EQ(text(config, 1410), sys() + "RA.LOG");
    EXPECT_EQ(text(read_bytes(dir / "LANGUAGE.RA"), 22), sys() + "ENGLISH.RAL");
}

// The reader has to cope with a comment line, a field name in lower case, blanks around name and
// value, a hex number after $ and \x escapes. Every value is then looked up at its place in the
// record.
TEST_F(Tool, DescriptionLandsAtTheOffsets) {
    MAKE_SYSTEM("; a caller on node 5\n"
                "UserName = Zaphod Beeblebrox\n"
                "  baud=38400  \n"
                "TimeLeft = 77\n"
                "SecurityLevel = 250\n"
                "Ansi = no\nAvatar = yes\nClearScreen = no\n"
                "TotalCalls = -5\n"
                "Comment = Two heads \\xFE one\n"
                "PagingStart = 09:30\nPagingEnd.Sat = 23:59\n"
                "MultiLine = yes\nStatusFore = $0F\n"
                "ComPort = 2\nNode = 5\nSystemName = Heart of Gold\nPageStat = 3\nHighMsg = 999\n");
    const auto e = read_bytes(dir / "EXITINFO.BBS");
    EXPECT_EQ(word(e, 0), 38400);
    EXPECT_EQ(text(e, 241), "Zaphod Beeblebrox");
    EXPECT_EQ(word(e, 435), 77);
    EXPECT_EQ(word(e, 373), 250);
    EXPECT_EQ(e[360], 0x04);   // ANSI and clear screen off, bit 2 left
    EXPECT_EQ(e[392], 0x03);
    // -5 in 32 bits is 0xFFFFFFFB: the low word 0xFFFB at offset 2, the high word 0xFFFF at offset
    // 4.
    EXPECT_EQ(word(e, 2) | word(e, 4) << 16, 0xFFFFFFFBu);
    EXPECT_EQ(text(e, 965), "Two heads \xFE one");
    EXPECT_EQ(word(e, 451), 0);   // LIMITS.CTL has no column for 38400
    const auto c = read_bytes(dir / "CONFIG.RA");
    // Seven times of 6 bytes each fill 595 to 636, and the end times follow at 637. PagingStart
    // without a day sets all seven; PagingEnd.Sat sets entry 6 alone, so entry 5 keeps 22:00,
    // which the description did not give.
    for (int day = 0; day < 7; ++day) EXPECT_EQ(text(c, 595 + 6 * day), "09:30");
    EXPECT_EQ(text(c, 637 + 6 * 5), "22:00");
    EXPECT_EQ(text(c, 637 + 6 * 6), "23:59");
    EXPECT_EQ(c[1538], 1);
    EXPECT_EQ(c[1524], 15);
    const auto u = read_bytes(dir / "USERON.BBS");
    EXPECT_EQ(text(u, 104), "Zaphod Beeblebrox");
    EXPECT_EQ(u[104 + 72], 5);
    EXPECT_EQ(word(read_bytes(dir / "MSGINFO.BBS"), 2), 999);
    EXPECT_EQ(read_bytes(dir / "PAGESTAT.RA")[0], '3');
    const auto d = lines_of(read_bytes(dir / "DORINFO1.DEF"));
    const std::vector<std::string> expected = {"Heart of Gold", "Sam", "Sysop", "COM2", "38400 BAUD,N,8,1", "0",
                                               "Zaphod", "Beeblebrox", "Islington, London", "2", "250", "77"};
    EXPECT_EQ(d, expected);
}

TEST_F(Tool, LanguageFileReadsBackByTheIndexWords) {
    MAKE_SYSTEM();
    const auto ral = read_bytes(dir / "ENGLISH.RAL");
    const uint16_t count = word(ral, 0);
    ASSERT_GE(count, 489);
    // An index word counts 256 for every 255 bytes of the file: 1000 gives 1000 - 3 + 1 = 998, and
    // 1024 gives 1024 - 4 + 1 = 1021.
    auto position = [](uint16_t w) { return static_cast<size_t>(static_cast<uint16_t>(w - w / 256 + 1)); };
    for (uint16_t n = 1; n <= count; ++n) {
        const size_t s = position(word(ral, 2 * n));
        // One byte lies between a prompt and the next, and e - s - 1 leaves it out. The last
        // prompt has no next index word, so size + 1 takes its place and the text runs to the end
        // of the file.
        const size_t e = n == count ? ral.size() + 1 : position(word(ral, 2 * n + 2));
        // Both checks come before the text is cut out: s past the end would make a bad iterator,
        // and e below s + 1 would make the unsigned length wrap round.
        ASSERT_LE(s, ral.size());
        ASSERT_GE(e, s + 1);
        std::string t(ral.begin() + s, ral.begin() + s + ((e - s - 1) & 0xFF));
        while (!t.empty() && (t.back() == 0 || static_cast<uint8_t>(t.back()) == 255)) t.pop_back();
        EXPECT_EQ(t, bbs::get_prompt(n)) << "prompt " << n;   // the built-in text, no file open
    }
    EXPECT_EQ(bbs::get_prompt(68), "YN= Continue? [Yep/nope/=]");
    EXPECT_EQ(bbs::get_prompt(117), "ON ");

    // The door's own reader takes it as the caller's language.
    bbs::config().SystemDirectory = sys();
    bbs::session().d.LanguageNumber = 1;
    bbs::select_language();
    EXPECT_EQ(bbs::language().PromptCount, count);
    EXPECT_EQ(bbs::language_name(), "English");
    EXPECT_EQ(bbs::get_prompt(258), "Press (Enter) to continue:");
    EXPECT_EQ(bbs::get_prompt(489), "Nobody");
    bbs::close_language();
    EXPECT_EQ(captured, "");
}

// show prints every named field, and what it prints makes the same record
// again.
TEST_F(Tool, ShowPrintsEveryFieldAndMakesTheRecordAgain) {
    MAKE_SYSTEM("Comment = \\x01 bell \\xFE\nPassword = TOWEL\nWantsChat = yes\n", "a");
    const run_result shown = run("show '" + (dir / "a" / "EXITINFO.BBS").string() + "'");
    ASSERT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("UserName = Arthur Dent\n"), std::string::npos);
    EXPECT_NE(shown.output.find("TimeLeft = 45\n"), std::string::npos);
    EXPECT_NE(shown.output.find("Comment = \\x01 bell \\xFE\n"), std::string::npos);
    EXPECT_NE(shown.output.find("; Password: 5 characters, not shown\n"), std::string::npos);
    EXPECT_EQ(shown.output.find("TOWEL"), std::string::npos);
    size_t fields = 0;
    // Fields are counted by their equals signs, so the count holds only while no value contains
    // one. The password's comment line has none.
    for (char c : shown.output) fields += c == '=';
    EXPECT_EQ(fields, 51u);

    // show keeps the password back, so it is added again here. The records can only be equal if
    // make skips the comment lines show prints and turns each \x escape back into its byte.
    ASSERT_TRUE(make(shown.output + "Password = TOWEL\n", "b"));
    EXPECT_EQ(read_bytes(dir / "a" / "EXITINFO.BBS"), read_bytes(dir / "b" / "EXITINFO.BBS"));

    const run_result config = run("show '" + (dir / "a" / "CONFIG.RA").string() + "'");
    ASSERT_EQ(config.status, 0);
    EXPECT_NE(config.output.find("SysPath = " + sys() + "a/\n"), std::string::npos);
}

TEST_F(Tool, ShowSaysWhatIsShortOrLongAndEveryKindOfFile) {
    MAKE_SYSTEM();
    auto e = read_bytes(dir / "EXITINFO.BBS");
    fs::create_directory(dir / "short");
    // TimeLeft lies at offset 435, beyond the 300 bytes kept, so show must print it as 0 and still
    // succeed.
    write_bytes(dir / "short" / "EXITINFO.BBS", std::vector<uint8_t>(e.begin(), e.begin() + 300));
    run_result r = run("show '" + (dir / "short" / "EXITINFO.BBS").string() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("; 300 bytes, short"), std::string::npos);
    EXPECT_NE(r.output.find("TimeLeft = 0\n"), std::string::npos);
    e.resize(1600, 0xAA);
    write_bytes(dir / "EXITINFO.BBS", e);
    EXPECT_NE(run("show '" + (dir / "EXITINFO.BBS").string() + "'").output.find("107 after the record"),
              std::string::npos);

    const std::pair<const char*, const char*> kinds[] = {
        {"DORINFO1.DEF", "FirstName = Arthur\n"}, {"LIMITS.CTL", "Level 100, Daily 60, Local/300 500,"},
        {"LANGUAGE.RA", "[1] LanguageName = English\n"}, {"ENGLISH.RAL", "Prompt 489 = Nobody\n"},
        {"USERON.BBS", "[2] Node = 1\n"}, {"USERS.BBS", "Records = 12\n"}, {"MSGINFO.BBS", "TotalMsgs = 1187\n"},
        {"PAGESTAT.RA", "PageStat = 1\n"}, {"PAGE.RA", "TONE 523 15"}};
    for (const auto& [name, expected] : kinds) {
        r = run("show '" + (dir / name).string() + "'");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_NE(r.output.find(expected), std::string::npos) << name << ":\n" << r.output;
    }
}

TEST_F(Tool, Mistakes) {
    if (!fs::exists(tool())) GTEST_SKIP() << "no velk-bbs";
    struct row {
        std::string description, message;
    } rows[] = {
        {"UserName = A\nColour = red\n", "caller.txt:2: no field called Colour"},
        {"Location = " + std::string(26, 'x') + "\n", "Location holds at most 25 characters"},
        {"TimeLeft = 70000\n", "TimeLeft must lie between 0 and 65535"},
        {"Baud = fast\n", "Baud needs a number"},
        {"Ansi = maybe\n", "Ansi is yes or no"},
        {"just words\n", "caller.txt:1: expected Field = value"},
    };
    for (const row& r : rows) {
        write_text(dir / "caller.txt", r.description);
        const run_result made = run("make '" + (dir / "sys").string() + "' '" + (dir / "caller.txt").string() + "'");
        EXPECT_EQ(made.status, 1) << r.description;
        EXPECT_NE(made.output.find(r.message), std::string::npos) << made.output;
    }
    const std::string deep = (dir / std::string(60, 'd')).string();
    EXPECT_NE(run("make '" + deep + "'").output.find("too long"), std::string::npos);
    EXPECT_EQ(run("make '" + dir.string() + "' '" + (dir / "missing.txt").string() + "'").status, 1);

    EXPECT_EQ(run("show '" + (dir / "nothing.bbs").string() + "'").status, 1);
    write_text(dir / "notes.txt", "hello");
    EXPECT_NE(run("show '" + (dir / "notes.txt").string() + "'").output.find("do not know"), std::string::npos);
    EXPECT_EQ(run("").status, 2);

    // A file another process is writing is not read half-way.
    ASSERT_TRUE(make());
    auto held = read_bytes(dir / "EXITINFO.BBS");
    // With 1600 bytes the file is longer than the 1493 make writes, so the comparison at the end
    // would notice an overwrite. The holder below keeps the file until the test returns, so both
    // runs meet it.
    held.resize(1600, 0x55);
    write_bytes(dir / "EXITINFO.BBS", held);
    test_support::dos_holder other((dir / "EXITINFO.BBS").string(),
                                   platform::open_read_write | platform::share_deny_all);
    ASSERT_TRUE(other.held);
    const run_result locked = run("show '" + (dir / "EXITINFO.BBS").string() + "'");
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.output.find("I/O error 5"), std::string::npos);
    // Nor is it overwritten under the other process.
    const run_result busy = run("make '" + dir.string() + "'");
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.output.find("cannot write " + sys() + "EXITINFO.BBS (I/O error 5)"), std::string::npos);
    EXPECT_EQ(read_bytes(dir / "EXITINFO.BBS"), held);
}

}  // namespace
