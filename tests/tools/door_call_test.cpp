// A real call of the door on a system directory of the stand-in BBS: the
// door finds everything it needs, says nothing about missing files, and the
// record comes back with only its write time changed.
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/bbs_files.h"

using namespace bbs_fixture;

namespace {

std::string door_binary() { return std::string(VELK_BINARY_DIR) + "/velk"; }

using DoorCall = Bbs;

TEST_F(DoorCall, TheDoorTakesTheStandInSystemAndGivesTheRecordBack) {
    const fs::path samples = fs::path(VELK_SOURCE_DIR) / "samples";
    if (!fs::exists(door_binary()) || !fs::exists(samples / "VELK.CTL")) GTEST_SKIP() << "no velk";
    MAKE_SYSTEM("TimeLeft = 30\n", "bbs");
    // The door as a sysop installs it: the program with its control file.
    fs::create_directory(dir / "door");
    fs::copy_file(door_binary(), dir / "door" / "velk");
    for (const auto& f : fs::directory_iterator(samples)) fs::copy_file(f.path(), dir / "door" / f.path().filename());
    const fs::path bbs = dir / "bbs";
    const auto before = read_bytes(bbs / "EXITINFO.BBS");

    const std::string ra = "RA=" + bbs.string();
    const std::string out = (dir / "door.out").string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(bbs.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0), dup2(o, 1), dup2(o, 2);
        setsid();   // no sysop terminal
        char* const argv[] = {const_cast<char*>("velk"), nullptr};
        char* const envp[] = {const_cast<char*>(ra.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve((dir / "door" / "velk").c_str(), argv, envp);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The door logs its entry once it has taken the call over.
    for (int i = 0; i < 200 && !fs::exists(bbs / "RA.LOG"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(fs::exists(bbs / "RA.LOG")) << "the door did not start";
    EXPECT_TRUE(WIFEXITED(status)) << status;

    const auto said = read_bytes(out);
    EXPECT_EQ(std::string(said.begin(), said.end()).find("\xFE"), std::string::npos);
    const auto after = read_bytes(bbs / "EXITINFO.BBS");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= 453 && i <= 458) continue;   // WriteTime
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(after[453], 5);   // HH:MM
    EXPECT_EQ(after[456], ':');
}

}  // namespace
