// The caller's record that cannot go back to the BBS, with the real door: a
// lock another node keeps, a read-only file, a file removed during the call.
// The door never ends as if it had succeeded: exit code 1, and the log and
// its standard error say what failed and why. Its standard error is left
// alone when it is the caller's line.
#include <sys/file.h>
#include <sys/mount.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string reported = "ExitInfo.BBS not written back, the call's changes are lost: ";

TEST(WriteBackFails, EachWayEndsWithExitCodeOneAndSaysWhy) {
    struct row {
        const char* what;
        const char* reason;
    } rows[] = {
        {"locked by another node with flock", "locked by another process (I/O result 5), still after 6 tries in 1000 ms"},
        {"read-only", "Read-only file system (I/O result 5)"},
        {"removed", "No such file or directory (I/O result 2)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        installation inst;
        if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        const fs::path file = inst.bbs / "EXITINFO.BBS";
        const std::string named = std::string(r.what) == "removed" ? (inst.bbs / "ExitInfo.BBS").string() : file.string();
        int held = -1;
        bool bound = false;
        caller c;
        const auto code = call_and_quit(inst, c, [&] {
            if (std::string(r.what).starts_with("locked")) {
                held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_EQ(flock(held, LOCK_SH | LOCK_NB), 0);
            } else if (std::string(r.what) == "read-only") {
                bound = mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                        mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            } else {
                fs::remove(file);
            }
        });
        if (bound) umount(file.c_str());
        if (held >= 0) close(held);
        if (std::string(r.what) == "read-only" && !bound) {
            std::printf("[ skipped  ] a read-only EXITINFO.BBS: binding a file read-only needs root\n");
            continue;
        }
        ASSERT_TRUE(code.has_value()) << "the door did not end";
        EXPECT_EQ(*code, 1);
        const std::string why = reported + named + ": " + r.reason;
        EXPECT_NE(inst.log().find(why + "\r\n"), std::string::npos) << printable(inst.log());
        const std::string err = read_file(inst.dir / "door.out");
        EXPECT_NE(err.find("velk: " + why + "\n"), std::string::npos) << printable(err);
        // Only the sysop hears of it: the caller's line has no path of the BBS machine.
        EXPECT_EQ(c.screen.find(inst.bbs.string()), std::string::npos) << printable(c.screen);
    }
}

}  // namespace
