// One call through the real programs, as `make demo` makes it: the stand-in
// BBS writes the system directory, the door is copied beside its VELK.CTL
// and runs with the caller on its standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

int run(const std::vector<std::string>& argv) {
    std::string cmd;
    for (const std::string& a : argv) cmd += "'" + a + "' ";
    return std::system((cmd + ">/dev/null 2>&1").c_str());
}

// The door with the caller on two pipes, and everything it sent so far.
struct door_process {
    pid_t pid = -1;
    int to_door = -1, from_door = -1;
    std::string seen;

    void start(const fs::path& program, const fs::path& cwd, const std::vector<std::string>& env) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(in[1]);
            close(out[0]);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            std::vector<char*> envp;
            for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            char* args[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), args, envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_door = in[1];
        from_door = out[0];
    }

    // Reads until text has come after offset from, or the time is up.
    bool wait_for(const std::string& text, size_t& from, int seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen.find(text, from) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            pollfd p{from_door, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(from_door, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        from = seen.find(text, from) + text.size();
        return true;
    }

    void type(const std::string& keys) { ASSERT_EQ(write(to_door, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // The exit code, or -1 when the door did not end within the time.
    int finish(int seconds = 10) {
        close(to_door);
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            usleep(50'000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
};

// A system made by the stand-in BBS and the door copied beside the VELK.CTL
// given, in a folder that goes with the test.
class RealCall : public ::testing::Test {
protected:
    fs::path dir;
    door_process door;

    void SetUp() override {
        const fs::path build = VELK_BINARY_DIR;
        const fs::path velk = build / "velk", bbs = build / "tools" / "velk-bbs";
        if (!fs::exists(velk) || !fs::exists(bbs)) GTEST_SKIP() << "velk or velk-bbs not built";
        dir = fs::temp_directory_path() / ("velk-real-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "door");
        write_file(dir / "caller.txt", "UserName = Real Caller\nBaud = 38400\nComPort = 1\nAnsi = yes\n"
                                       "TimeLeft = 30\nWriteTime = --:--\n");
        ASSERT_EQ(run({bbs.string(), "make", (dir / "bbs").string(), (dir / "caller.txt").string()}), 0);
        fs::copy_file(velk, dir / "door" / "velk");
        fs::permissions(dir / "door" / "velk", fs::perms::owner_all);
    }

    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    void start(const std::string& control_file) {
        write_file(dir / "door" / "VELK.CTL", control_file);
        door.start(dir / "door" / "velk", dir / "bbs",
                   {"RA=" + (dir / "bbs").string(), "VELK_COM1=stdio", "VELK_DRIVES=C=" + dir.string(),
                    "PATH=/usr/bin:/bin"});
    }
};

TEST_F(RealCall, ACallerChecksAPartitionAndGoesBack) {
    const std::string record_before = read_file(dir / "bbs" / "EXITINFO.BBS");
    start("SYSNAME = Real BBS\r\nDRIVE_1 = C\r\n");
    size_t at = 0;
    ASSERT_TRUE(door.wait_for(" Your Choise ? ", at)) << door.seen;
    door.type("a");
    ASSERT_TRUE(door.wait_for("Total size(KB)", at)) << door.seen;
    ASSERT_TRUE(door.wait_for("Press RETURN 2 go on ", at)) << door.seen;
    door.type("\r");
    ASSERT_TRUE(door.wait_for(" Your Choise ? ", at)) << door.seen;
    door.type("q");
    ASSERT_TRUE(door.wait_for(" Returning you to : ", at)) << door.seen;
    EXPECT_EQ(door.finish(), 0);

    // The record went back to the BBS, and the log tells of the visit.
    const std::string record_after = read_file(dir / "bbs" / "EXITINFO.BBS");
    EXPECT_EQ(record_after.size(), 1493u);
    EXPECT_NE(record_after.substr(453, 6), record_before.substr(453, 6));   // WriteTime
    std::string log = read_file(dir / "bbs" / "RA.LOG");
    EXPECT_NE(log.find("User entered VELK ver.: 0.20"), std::string::npos);
    EXPECT_NE(log.find("User Checked some drive"), std::string::npos);
    EXPECT_EQ(log.find("not taken as a drive letter"), std::string::npos) << log;
}

// A sysop who writes "c" for C gets the entry as written (the label "c", no
// box when chosen) and a line in the log that says why the box never shows.
TEST_F(RealCall, AnEntryThatNamesNoDriveIsALabelAndTheLogSaysSo) {
    start("SYSNAME = Real BBS\r\nDRIVE_1 = c\r\nDRIVE_2 = C\r\nDRIVE_3 = *\r\nDRIVE_4 = D:\r\n");
    size_t at = 0;
    ASSERT_TRUE(door.wait_for("[A] Check partition \x1B[32mc\r", at)) << door.seen;
    ASSERT_TRUE(door.wait_for(" Your Choise ? ", at)) << door.seen;
    door.type("a");
    ASSERT_TRUE(door.wait_for(" Your Choise ? ", at)) << door.seen;
    door.type("b");
    ASSERT_TRUE(door.wait_for("Press RETURN 2 go on ", at)) << door.seen;
    door.type("\rq");
    ASSERT_TRUE(door.wait_for(" Returning you to : ", at)) << door.seen;
    EXPECT_EQ(door.finish(), 0);
    // Only the entry with the capital drew the box.
    size_t boxes = 0;
    for (size_t p = door.seen.find("Total size(KB)"); p != std::string::npos; p = door.seen.find("Total size(KB)", p + 1))
        ++boxes;
    EXPECT_EQ(boxes, 1u);
    const std::string log = read_file(dir / "bbs" / "RA.LOG");
    EXPECT_NE(log.find("VELK.CTL line 2: DRIVE_1 = c is not taken as a drive letter"), std::string::npos) << log;
    EXPECT_NE(log.find("VELK.CTL line 5: DRIVE_4 = D: is not taken as a drive letter"), std::string::npos) << log;
    EXPECT_EQ(log.find("DRIVE_2"), std::string::npos) << log;
    EXPECT_EQ(log.find("DRIVE_3"), std::string::npos) << log;
}

}  // namespace
