#include <random>

#include "tests/support/bbs_files.h"
#include "bbs/dropfiles.h"

using namespace velk;

using namespace bbs_fixture;
using bbs::config;
using bbs::session;

namespace {

class ExitInfo : public Bbs {
protected:
    void use_system_dir() { config().SystemDirectory = sys(); }
    std::vector<uint8_t> record_with(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        std::vector<uint8_t> b(size, 0);
        for (auto [at, v] : bytes) b[at] = v;
        return b;
    }
};

TEST_F(ExitInfo, ReadsTheFileTheBbsLeft) {
    MAKE_SYSTEM("UserName = Zaphod Beeblebrox\nBaud = 2400\nTimeLeft = 77\nSecurityLevel = 250\n"
                "Avatar = yes\nAnsi = no\nWantsChat = yes\nLanguageNumber = 2\n");
    use_system_dir();
    bbs::read_exitinfo();
    EXPECT_TRUE(session().ExitInfoLoaded);
    EXPECT_EQ(session().d.UserName.str(), "Zaphod Beeblebrox");
    EXPECT_EQ(+session().d.Baud, 2400);
    EXPECT_EQ(+session().d.TimeLeft, 77);
    EXPECT_EQ(+session().d.SecurityLevel, 250);
    EXPECT_EQ(+session().d.WantsChat, 1);
    EXPECT_EQ(+session().d.LanguageNumber, 2);
    EXPECT_FALSE(session().AnsiOn);
    EXPECT_TRUE(session().AvatarOn);
    EXPECT_EQ(captured, "");
}

TEST_F(ExitInfo, EmulationFollowsTheOptionBits) {
    struct row {
        uint8_t attribute, attribute2;
        bool ansi, avatar;
    } rows[] = {{0x00, 0x00, false, false}, {0x08, 0x00, true, false}, {0xF7, 0xFD, false, false},
                {0x00, 0x02, false, true},  {0xFF, 0xFF, true, true}};
    for (const row& r : rows) {
        write_bytes(dir / "EXITINFO.BBS", record_with(1493, {{360, r.attribute}, {392, r.attribute2}}));
        session() = bbs::session_record{};
        use_system_dir();
        bbs::read_exitinfo();
        EXPECT_EQ(session().AnsiOn, r.ansi) << int(r.attribute);
        EXPECT_EQ(session().AvatarOn, r.avatar) << int(r.attribute2);
    }
}

TEST_F(ExitInfo, ShortEmptyAndLongFiles) {
    // A 300-byte file: the caller's name but no time left, nothing after.
    std::vector<uint8_t> b = record_with(300, {{0, 0x60}, {1, 0x09}, {241, 3}});
    b[242] = 'B', b[243] = 'o', b[244] = 'b';
    write_bytes(dir / "ExitInfo.BBS", b);
    use_system_dir();
    bbs::read_exitinfo();
    EXPECT_EQ(+session().d.Baud, 2400);
    EXPECT_EQ(session().d.UserName.str(), "Bob");
    EXPECT_EQ(+session().d.TimeLeft, 1);   // 0 becomes a minute
    EXPECT_EQ(+session().d.SecurityLevel, 0);
    bbs::write_exitinfo();
    const std::vector<uint8_t> back = read_bytes(dir / "ExitInfo.BBS");
    ASSERT_EQ(back.size(), 1493u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), back.begin()));
    EXPECT_EQ(back[435], 1);

    // An empty file is a session without a caller: read, never written.
    write_bytes(dir / "ExitInfo.BBS", {});
    session() = bbs::session_record{};
    std::memset(&session().d, 0, sizeof session().d);
    bbs::read_exitinfo();
    EXPECT_TRUE(session().ExitInfoLoaded);
    EXPECT_EQ(+session().d.TimeLeft, 1);
    bbs::write_exitinfo();
    EXPECT_EQ(fs::file_size(dir / "ExitInfo.BBS"), 0u);

    // Bytes past the record are not read into anything.
    write_bytes(dir / "ExitInfo.BBS", std::vector<uint8_t>(5000, 0xEE));
    bbs::read_exitinfo();
    EXPECT_EQ(+session().d.TimeLeft, 0xEEEE);
    EXPECT_EQ(session().d.EmsiSoftware.size(), 40u);  // a length byte of 238 reads as full
    EXPECT_EQ(captured, "");
}

TEST_F(ExitInfo, DorinfoVariableSkipsTheFile) {
    MAKE_SYSTEM();
    use_system_dir();
    setenv("DORINFO", "DORINFO1.DEF", 1);
    bbs::read_exitinfo();
    EXPECT_FALSE(session().ExitInfoLoaded);
    EXPECT_TRUE(session().d.UserName.empty());
    // Neither read nor written back.
    session().d.UserName.set("Somebody");
    const auto before = read_bytes(dir / "EXITINFO.BBS");
    bbs::write_exitinfo();
    EXPECT_EQ(read_bytes(dir / "EXITINFO.BBS"), before);
}

TEST_F(ExitInfo, MultiLineReadsTheCurrentDirectory) {
    fs::create_directory(dir / "sys");
    write_bytes(dir / "sys" / "EXITINFO.BBS", record_with(1493, {{435, 5}}));
    write_bytes(dir / "EXITINFO.BBS", record_with(1493, {{435, 9}}));
    config().SystemDirectory = sys() + "sys/";
    bbs::read_exitinfo();
    EXPECT_EQ(+session().d.TimeLeft, 5);
    session() = bbs::session_record{};
    config().c.MultiLine = 1;
    bbs::read_exitinfo();
    EXPECT_EQ(+session().d.TimeLeft, 9);
}

TEST_F(ExitInfo, MissingOrLockedFileEndsTheProgram) {
    use_system_dir();
    EXPECT_EQ(halts(bbs::read_exitinfo), 0);
    EXPECT_EQ(captured, "\xFE Error opening EXITINFO.BBS!\r\n");
    EXPECT_FALSE(session().ExitInfoLoaded);

    write_bytes(dir / "EXITINFO.BBS", record_with(1493, {{241, 1}, {242, 'X'}}));
    holder other((dir / "EXITINFO.BBS").string(), platform::open_read_write | platform::share_deny_all);
    ASSERT_TRUE(other.held);
    captured.clear();
    EXPECT_EQ(halts(bbs::read_exitinfo), 0);
    EXPECT_EQ(captured, "\xFE Error opening EXITINFO.BBS!\r\n");
    EXPECT_FALSE(session().ExitInfoLoaded);
}

// What the door owns changes; every other byte, and whatever lies after the
// record, goes back exactly as it came.
TEST_F(ExitInfo, WriteBackKeepsEveryByteItDoesNotOwn) {
    std::mt19937 random(1493);
    std::vector<uint8_t> original(1600);
    for (uint8_t& b : original) b = static_cast<uint8_t>(random());
    original[241] = 20;   // a caller, so the record goes back
    write_bytes(dir / "EXITINFO.BBS", original);
    use_system_dir();
    bbs::read_exitinfo();

    session().d.TimeLeft = 12;
    session().d.TimeUsedToday = 34;
    session().d.SecurityLevel = 5;
    session().d.WantsChat = 0;
    session().d.SysopNext ^= 1;
    bbs::write_exitinfo();

    const std::vector<uint8_t> back = read_bytes(dir / "EXITINFO.BBS");
    ASSERT_EQ(back.size(), 1600u);
    std::vector<uint8_t> expected = original;
    auto word = [&](size_t at, uint16_t v) { expected[at] = v & 0xFF, expected[at + 1] = v >> 8; };
    word(435, 12);
    word(387, 34);
    word(373, 5);
    expected[475] = 0;
    expected[1183] ^= 1;
    const std::string time = "\x05" "13:07";
    std::copy(time.begin(), time.end(), expected.begin() + 453);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], expected[i]) << "byte " << i;
    EXPECT_EQ(captured, "");
}

TEST_F(ExitInfo, NothingWrittenWithoutCallerOrRecord) {
    use_system_dir();
    // Not loaded: no file needed, no message.
    session().d.UserName.set("Arthur Dent");
    bbs::write_exitinfo();
    EXPECT_FALSE(fs::exists(dir / "EXITINFO.BBS"));
    EXPECT_EQ(captured, "");
}

TEST_F(ExitInfo, WriteBackNeverCreatesAndReportsALock) {
    MAKE_SYSTEM();
    use_system_dir();
    bbs::read_exitinfo();
    const std::vector<uint8_t> original = read_bytes(dir / "EXITINFO.BBS");
    const std::string report =
        "Error while opening: " + sys() + "ExitInfo.BBS (Write)\r\nPlease check this out and run again.\r\n\a\a\a";

    {
        holder other((dir / "EXITINFO.BBS").string(), platform::open_read | platform::share_deny_write);
        ASSERT_TRUE(other.held);
        session().d.TimeLeft = 3;
        EXPECT_EQ(halts(bbs::write_exitinfo), 0);
        EXPECT_EQ(captured, report);
    }
    EXPECT_EQ(read_bytes(dir / "EXITINFO.BBS"), original);

    fs::remove(dir / "EXITINFO.BBS");
    captured.clear();
    EXPECT_EQ(halts(bbs::write_exitinfo), 0);
    EXPECT_EQ(captured, report);
    EXPECT_FALSE(fs::exists(dir / "EXITINFO.BBS"));
}

}  // namespace
