#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <random>

#include "tests/support/bbs_files.h"
#include "tests/support/child_hold.h"
#include "tests/support/slot_override.h"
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
    test_support::dos_holder other((dir / "EXITINFO.BBS").string(),
                                   platform::open_read_write | platform::share_deny_all);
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

// Another process holding the file with a lock of the kind a BBS program
// may take: a classic fcntl lock or a flock, shared or exclusive. It lets go
// when released (or at the end of the test).
struct bbs_lock : test_support::child_hold {
    bbs_lock(const fs::path& path, bool with_flock, bool exclusive)
        : child_hold([&] {
              const int fd = open(path.c_str(), O_RDWR);
              struct flock fl {};
              fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
              fl.l_whence = SEEK_SET;
              return fd >= 0 && (with_flock ? flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0
                                            : fcntl(fd, F_SETLK, &fl) == 0);
          }) {}
};

// The pauses between tries, and the lock to let go at the second of them.
std::vector<unsigned> pauses;
bbs_lock* let_go_at_second_pause = nullptr;
void note_pause(unsigned ms) {
    pauses.push_back(ms);
    if (pauses.size() == 2 && let_go_at_second_pause) let_go_at_second_pause->release();
}

class WriteBack : public ExitInfo {
protected:
    std::vector<uint8_t> original;
    std::optional<test_support::slot_override<decltype(platform::pc.delay_ms)>> noted_pauses;
    std::optional<test_support::slot_override<decltype(platform::pc.get_date)>> fixed_date;

    void SetUp() override {
        ExitInfo::SetUp();
        noted_pauses.emplace(platform::pc.delay_ms, note_pause);
        // The log line carries the date.
        fixed_date.emplace(platform::pc.get_date, [](int& y, int& m, int& d, int& dow) { y = 2026, m = 12, d = 20, dow = 0; });
        pauses.clear();
        let_go_at_second_pause = nullptr;
    }
    void TearDown() override {
        noted_pauses.reset();
        fixed_date.reset();
        ExitInfo::TearDown();
    }
    void read_the_record() {
        use_system_dir();
        config().c.LogFileName.set(sys() + "RA.LOG");
        bbs::read_exitinfo();
        original = read_bytes(dir / "EXITINFO.BBS");
        session().d.TimeLeft = 3;
    }
    std::string log() { return std::string(read_file(dir / "RA.LOG")); }
    static std::string read_file(const fs::path& p) {
        std::vector<uint8_t> b = read_bytes(p);
        return {b.begin(), b.end()};
    }
};

// Each way the write-back fails ends the door with its own exit code, says
// on the local screen, in the log and on standard error what failed and
// why, and leaves the file as it was; only a lock is tried again.
TEST_F(WriteBack, AFailedWriteBackIsReportedAndNeverTakenForSuccess) {
    MAKE_SYSTEM();
    const fs::path file = dir / "EXITINFO.BBS";
    const std::string screen =
        "Error while opening: " + sys() + "ExitInfo.BBS (Write)\r\nPlease check this out and run again.\r\n\a\a\a";
    const std::string told = "ExitInfo.BBS not written back, the call's changes are lost: " + file.string() + ": ";
    struct row {
        const char* what;
        bool with_flock, exclusive;
        const char* reason;
    } rows[] = {
        {"a node's fcntl read lock", false, false, "locked by another process (I/O result 5), still after 6 tries in 1000 ms"},
        {"a node's fcntl write lock", false, true, "locked by another process (I/O result 5), still after 6 tries in 1000 ms"},
        {"a node's flock, shared", true, false, "locked by another process (I/O result 5), still after 6 tries in 1000 ms"},
        {"a node's flock, exclusive", true, true, "locked by another process (I/O result 5), still after 6 tries in 1000 ms"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        read_the_record();
        bbs_lock other(file, r.with_flock, r.exclusive);
        ASSERT_TRUE(other.held);
        captured.clear();
        pauses.clear();
        fs::remove(dir / "RA.LOG");
        EXPECT_EQ(halts(bbs::write_exitinfo), bbs::exit_write_back_failed);
        EXPECT_EQ(captured, screen);
        EXPECT_EQ(pauses, std::vector<unsigned>(5, 200));
        EXPECT_NE(log().find(told + r.reason + "\r\n"), std::string::npos) << log();
        EXPECT_EQ(read_bytes(file), original);
    }

    // Read-only (the file bound read-only onto itself; that needs root).
    if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        const bool read_only = mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        captured.clear();
        pauses.clear();
        if (read_only) {
            EXPECT_EQ(halts(bbs::write_exitinfo), bbs::exit_write_back_failed);
            EXPECT_EQ(captured, screen);
            EXPECT_TRUE(pauses.empty());
            EXPECT_NE(log().find(told + "Read-only file system (I/O result 5)\r\n"), std::string::npos) << log();
        }
        umount(file.c_str());
        EXPECT_TRUE(read_only);
    } else {
        std::printf("[ skipped  ] a read-only EXITINFO.BBS: binding a file read-only needs root\n");
    }

    // Gone: nothing to wait for, and nothing is created in its place.
    fs::remove(file);
    captured.clear();
    pauses.clear();
    EXPECT_EQ(halts(bbs::write_exitinfo), bbs::exit_write_back_failed);
    EXPECT_EQ(captured, screen);
    EXPECT_TRUE(pauses.empty());
    // (named as the door wrote it, there being no file to match its case)
    EXPECT_NE(log().find("ExitInfo.BBS not written back, the call's changes are lost: " + sys() +
                         "ExitInfo.BBS: No such file or directory (I/O result 2)\r\n"),
              std::string::npos)
        << log();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(WriteBack, ALockLetGoWithinTheTriesStillTakesTheRecordBack) {
    MAKE_SYSTEM();
    read_the_record();
    bbs_lock other(dir / "EXITINFO.BBS", true, false);
    ASSERT_TRUE(other.held);
    let_go_at_second_pause = &other;
    EXPECT_EQ(halts(bbs::write_exitinfo), std::nullopt);
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(read_bytes(dir / "EXITINFO.BBS")[435], 3);
}

// The door's own write-back lock keeps out a program that locks with flock
// as well as one that uses fcntl.
TEST_F(WriteBack, TheDoorsLockIsSeenByBothKindsOfLocker) {
    MAKE_SYSTEM();
    const fs::path file = dir / "EXITINFO.BBS";
    platform::dos_file mine;
    ASSERT_EQ(platform::dos_open(mine, file.string(), platform::open_read_write | platform::share_deny_all),
              platform::io_ok);
    for (const bool with_flock : {false, true}) {
        bbs_lock other(file, with_flock, false);
        EXPECT_FALSE(other.held) << (with_flock ? "flock" : "fcntl");
    }
    platform::dos_close(mine);
}

}  // namespace
