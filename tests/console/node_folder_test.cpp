// Where the door listens for sysop consoles: a folder planted by someone
// else (a link, a folder of another user, one that others may write) is
// refused with the reason, left as it was, and nothing is made in it; a
// node whose door is stopped with its queue full is in use, found at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/sysop_console.h"
#include "tests/support/files.h"

using namespace velk::platform;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

// Kept at namespace scope so that the log lambda can reach it without a capture.
std::vector<std::string> logged;

// Ties the door's log hook and its listening socket to a scope, so both are released even when an
// ASSERT leaves the test early. Declare it after the temp_dir: destruction runs in reverse, and
// the door then closes before the directory object goes.
struct listening {
    listening() {
        logged.clear();
        console_door.log = [](const std::string& line) { logged.push_back(line); };
    }
    ~listening() {
        console_close();
        console_door.log = nullptr;
    }
};

// Uses lstat so that a link reports its own mode and not its target's. A missing path gives 0,
// which lets the cases without a target compare 0 with 0.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Plays another door by binding a socket file at the path; the caller owns the descriptor, and -1
// means bind or listen failed. The address starts zeroed and the copy leaves out the last byte, so
// the path stays terminated.
int listen_at(const std::string& path, int backlog) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) return -1;
    return fd;
}

TEST(NodeFolder, PlantedFoldersAreRefusedAndLeftAlone) {
    struct planted {
        const char* what;
        void (*plant)(const temp_dir& t, const std::string& velk);
        const char* why;
        bool as_root;   // needs root to plant (a folder of another user)
    };
    const planted cases[] = {
        {"a link to a folder",
         [](const temp_dir& t, const std::string& velk) {
             fs::create_directory(t / "target");
             // Set wider than 0700 on purpose: if the door followed the link and closed the folder
             // to others, the mode comparison would show it.
             chmod((t / "target").c_str(), 0755);
             fs::create_directory_symlink(t / "target", velk);
         },
         "is a symbolic link", false},
        {"a link to nowhere",
         [](const temp_dir& t, const std::string& velk) { fs::create_directory_symlink(t / "none", velk); },
         "is a symbolic link", false},
        {"a file",
         [](const temp_dir&, const std::string& velk) { write_file(velk, "x"); },
         "is not a folder", false},
        {"a folder everyone may write",
         [](const temp_dir&, const std::string& velk) {
             fs::create_directory(velk);
             // An explicit chmod is needed because the umask trims the mode of a new folder; a
             // umask of 022 would leave 0755, which is not writable by others.
             chmod(velk.c_str(), 0777);
         },
         "may be written by other users (mode 777)", false},
        {"a folder its group may write",
         [](const temp_dir&, const std::string& velk) {
             fs::create_directory(velk);
             chmod(velk.c_str(), 0770);
         },
         "may be written by other users (mode 770)", false},
        {"another user's folder",
         [](const temp_dir&, const std::string& velk) {
             fs::create_directory(velk);
             // With mode 0700 the owner is the only thing left to object to, so the refusal must
             // name the user.
             chmod(velk.c_str(), 0700);
             (void)!chown(velk.c_str(), 65534, 65534);
         },
         "belongs to user 65534, not to this user or root", true},
    };
    for (const planted& c : cases) {
        // Without root the chown fails and the folder would still belong to this user, leaving
        // nothing to refuse.
        if (c.as_root && geteuid() != 0) continue;
        temp_dir t;
        const std::string velk = t / "velk";
        c.plant(t, velk);
        // Taken after planting and before listening, so that a later difference can only come from
        // the attempt to listen.
        const mode_t target_mode = mode_of(t / "target"), planted_mode = mode_of(velk);
        listening l;
        EXPECT_FALSE(console_listen(velk.c_str(), 1)) << c.what;
        EXPECT_NE(consoles.why.find(c.why), std::string::npos) << c.what << ": " << consoles.why;
        EXPECT_EQ(mode_of(t / "target"), target_mode) << c.what << ": the link's target was changed";
        EXPECT_FALSE(fs::exists(t / "target/node1.sock")) << c.what;
        // is_directory follows links, so the link test has to exclude them first; the planted
        // plain file drops out at the second test.
        if (!fs::is_symlink(velk) && fs::is_directory(velk)) {
            EXPECT_FALSE(fs::exists(velk + "/node1.sock")) << c.what;
            EXPECT_EQ(mode_of(velk), planted_mode) << c.what << ": the planted folder was taken over";
        }
    }
}

TEST(NodeFolder, TheDoorsOwnFolderIsMadeOrClosedToOthers) {
    temp_dir t;
    // Here 0 means that no folder exists and the door must make it. 0755 lets others read but not
    // write, so it is accepted and then narrowed to 0700. The mode goes into the name in decimal,
    // so 0700 becomes velk448 and each round has its own folder.
    for (const mode_t before : {mode_t{0}, mode_t{0700}, mode_t{0755}}) {
        const std::string velk = t / ("velk" + std::to_string(before));
        if (before) {
            fs::create_directory(velk);
            chmod(velk.c_str(), before);
        }
        listening l;
        ASSERT_TRUE(console_listen(velk.c_str(), 3)) << before << ": " << consoles.why;
        EXPECT_EQ(mode_of(velk), 0700u);
        // Masks the group and other bits; the owner's bits are left open.
        EXPECT_EQ(mode_of(velk + "/node3.sock") & 077, 0u);
        console_close();
        EXPECT_FALSE(fs::exists(velk + "/node3.sock")) << "the socket outlived the door";
    }
}

// A door that is stopped answers no connection and its queue fills; the
// next door on the node must not wait on it, nor take its socket away.
TEST(NodeFolder, AStoppedDoorsFullQueueIsInUse) {
    temp_dir t;
    const std::string velk = t / "velk";
    fs::create_directory(velk);
    chmod(velk.c_str(), 0700);
    const int frozen = listen_at(velk + "/node2.sock", 0);
    ASSERT_GE(frozen, 0);
    std::vector<int> pending;
    // The bound only keeps the loop finite; it normally ends at the first connect that fails. The
    // sockets are non-blocking because a blocking connect would wait for room in the full queue,
    // which nobody empties.
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, (velk + "/node2.sock").c_str(), sizeof a.sun_path - 1);
        const bool queued = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // Stored before the check so that the descriptor whose connect failed gets closed with the
        // others.
        pending.push_back(fd);
        if (!queued) break;
    }
    {
        listening l;
        EXPECT_FALSE(console_listen(velk.c_str(), 2));
        EXPECT_NE(consoles.why.find("takes no connection"), std::string::npos) << consoles.why;
    }
    EXPECT_TRUE(fs::exists(velk + "/node2.sock")) << "a live door's socket was removed";
    for (int fd : pending) close(fd);
    // Closing the descriptor does not remove the socket file, so the path still exists but nobody
    // listens behind it, and the next attempt has to succeed.
    close(frozen);
    // Now it is a socket left by a door that ended: replaced.
    listening l;
    EXPECT_TRUE(console_listen(velk.c_str(), 2)) << consoles.why;
}

}  // namespace
