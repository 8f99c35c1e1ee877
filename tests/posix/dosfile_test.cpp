// DOS names on the host, I/O results, sharing locks and text files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_hold.h"
#include "tests/support/env_guard.h"
#include "tests/support/files.h"
#include "tests/support/open_files.h"
#include "pc/halt.h"
#include "posix/dosfile.h"

using namespace velk;

using namespace platform;
using namespace test_support;

namespace {

// Gives each test two DOS drives made of folders in its own temporary directory. The guard is
// optional because its value needs the path of tmp and so is built in SetUp; being declared after
// tmp, it puts the old variable back before the directory is removed.
struct DosFiles : ::testing::Test {
    temp_dir tmp;
    std::optional<env_guard> drives;
    void SetUp() override {
        write_file(tmp / "c/RA/Config.RA", "config");
        write_file(tmp / "c/ETC/hosts", "x");
        write_file(tmp / "d/Files/readme.txt", "r");
        // The two entries differ on purpose: a capital letter without a closing slash, and a small
        // letter with one. Both forms must give the same kind of root, so "D:" resolves to the
        // folder without a slash.
        std::string map = "C=" + tmp.path + "/c,d=" + tmp.path + "/d/";
        drives.emplace("VELK_DRIVES", map.c_str());
    }
    // Turns a refusal into a marker text, so one column of a table can hold both outcomes.
    std::string resolved(const std::string& dos) {
        std::string host;
        return resolve_dos_path(dos, host) ? host : "(not a drive)";
    }
};

// A part of the path that exists takes its spelling from the disk, and a part that does not exist
// keeps the spelling it was given. So C:\RA\CONFIG.RA finds Config.RA, while C:\RA\New.Txt stays
// New.Txt under the folder RA.
TEST_F(DosFiles, ResolvesThroughTheDriveMap) {
    const std::string c = tmp / "c", d = tmp / "d";
    struct {
        const char* dos;
        std::string host;
    } cases[] = {
        {"C:\\RA\\Config.RA", c + "/RA/Config.RA"},
        {"c:/ra/CONFIG.ra", c + "/RA/Config.RA"},         // any case, either separator
        {"C:\\RA\\CONFIG.RA", c + "/RA/Config.RA"},        // the folder as on disk, the file not
        {"C:\\..\\..\\etc\\HOSTS", c + "/ETC/hosts"},      // ".." stays inside the drive
        {"C:\\RA\\..\\..\\..\\RA\\.\\config.ra", c + "/RA/Config.RA"},
        {"C:\\RA\\New.Txt", c + "/RA/New.Txt"},           // created under the name as written
        {"C:\\NoDir\\Sub\\File.X", c + "/NoDir/Sub/File.X"},
        {"C:\\ra\\", c + "/RA/"},
        {"D:FILES\\README.TXT", d + "/Files/readme.txt"},  // lower-case letter in the map
        {"D:", d},
        {"E:\\X", "(not a drive)"},
        {"/etc/../etc/hostname", "/etc/hostname"},         // host paths pass through
    };
    for (const auto& k : cases) EXPECT_EQ(resolved(k.dos), k.host) << k.dos;
}

TEST_F(DosFiles, RelativeNamesStartAtTheCurrentDirectory) {
    // The working directory lies inside the folder of drive C, which makes C the current drive.
    // From RA the first ".." reaches the root of the drive and the other two stay there, so the
    // second name ends at ETC/hosts.
    cwd_guard cd(tmp / "c/RA");
    EXPECT_EQ(resolved("CONFIG.RA"), tmp / "c/RA/Config.RA");
    EXPECT_EQ(resolved("..\\..\\..\\etc\\hosts"), tmp / "c/ETC/hosts");
    EXPECT_EQ(resolved("\\etc"), tmp / "c/ETC");  // root of the current drive
}

TEST_F(DosFiles, DefaultMapIsDriveCOnTheRoot) {
    // Hides the fixture's map for this test only; its destructor restores that map before the
    // fixture goes.
    env_guard none("VELK_DRIVES", nullptr);
    // Drives are numbered from 1, so 3 is C and 4 is D; an empty root means the drive is not
    // mapped.
    EXPECT_EQ(drive_root(3), "/");
    EXPECT_EQ(drive_root(4), "");
    EXPECT_EQ(resolved("C:\\ETC\\PASSWD"), "/etc/passwd");
}

TEST_F(DosFiles, IoResults) {
    dos_file f;
    // A missing file in a folder that exists is "file not found"; a missing folder or an unmapped
    // drive is "path not found".
    EXPECT_EQ(dos_open(f, "C:\\RA\\Missing.Dat", open_read), io_file_not_found);
    EXPECT_EQ(dos_open(f, "C:\\NoDir\\Missing.Dat", open_read), io_path_not_found);
    EXPECT_EQ(dos_open(f, "Q:\\X", open_read), io_path_not_found);
    EXPECT_EQ(dos_open(f, "C:\\RA", open_read), io_access_denied);  // a directory
    // All four opens above failed, so f holds nothing, and closing or reading it must say so.
    EXPECT_EQ(dos_close(f), io_not_open);
    size_t got;
    char buf[8];
    EXPECT_EQ(dos_read(f, buf, 1, got), io_not_open);
    EXPECT_EQ(dos_erase("C:\\RA\\Missing.Dat"), io_file_not_found);
    EXPECT_EQ(dos_rename("C:\\RA\\Missing.Dat", "C:\\RA\\Other.Dat"), io_file_not_found);
}

TEST_F(DosFiles, CreateWriteReadRenameErase) {
    dos_file f;
    ASSERT_EQ(dos_create(f, "C:\\RA\\ExitInfo.BBS"), io_ok);
    ASSERT_EQ(dos_write(f, "0123456789", 10), io_ok);
    ASSERT_EQ(dos_close(f), io_ok);
    EXPECT_EQ(read_file(tmp / "c/RA/ExitInfo.BBS"), "0123456789");

    ASSERT_EQ(dos_open(f, "c:\\ra\\EXITINFO.BBS", open_read_write | share_deny_all), io_ok);
    int64_t size;
    EXPECT_EQ(dos_size(f, size), io_ok);
    EXPECT_EQ(size, 10);
    // Position 7 of 10 bytes leaves three, so the read of 8 gives got = 3.
    ASSERT_EQ(dos_seek(f, 7), io_ok);
    char buf[8];
    size_t got;
    EXPECT_EQ(dos_read(f, buf, sizeof buf, got), io_ok);
    EXPECT_EQ(std::string(buf, got), "789");  // a short read at the end is not an error
    EXPECT_EQ(dos_close(f), io_ok);

    // Re-creating under another case truncates the existing file, no twin.
    ASSERT_EQ(dos_create(f, "C:\\RA\\EXITINFO.bbs"), io_ok);
    dos_close(f);
    EXPECT_EQ(read_file(tmp / "c/RA/ExitInfo.BBS"), "");
    // Asked of the host directly, because a DOS lookup ignores case and would find the one file
    // under either spelling.
    EXPECT_FALSE(std::filesystem::exists(tmp / "c/RA/EXITINFO.bbs"));

    // A rename onto a name in use is refused and replaces nothing; the source keeps its name,
    // which the next rename relies on.
    EXPECT_EQ(dos_rename("C:\\RA\\exitinfo.bbs", "C:\\RA\\CONFIG.RA"), io_access_denied);
    EXPECT_EQ(dos_rename("C:\\RA\\exitinfo.bbs", "C:\\RA\\Old.BBS"), io_ok);
    EXPECT_TRUE(dos_exists("C:\\RA\\OLD.BBS"));
    // A directory does not count as an existing file.
    EXPECT_FALSE(dos_exists("C:\\RA"));
    EXPECT_EQ(dos_erase("C:\\RA\\old.bbs"), io_ok);
    EXPECT_FALSE(dos_exists("C:\\RA\\Old.BBS"));
}

// Whatever a file the door writes is replaced by, the door writes only the
// file of that name: never through a link (nor creates the missing file a
// link names), never a file that has another name, never a FIFO. Reading
// through a link goes on as before.
TEST_F(DosFiles, AFileToBeWrittenIsTakenByItsOwnNameOnly) {
    // The door opens the name at; target is the file a link planted there leads to, and shows
    // whether anything was written through it.
    const std::string at = tmp / "c/RA/Written.Dat", target = tmp / "c/sysop.dat";
    const std::string symbolic = "a symbolic link, which the door does not write through";
    const std::string hard = "a hard link (the file has 2 names), which the door does not write";
    // What stands at the name before the open, with the reason the refusal must report.
    struct plant {
        const char* what;
        std::string reason;
    } plants[] = {{"symbolic link", symbolic}, {"dangling symbolic link", symbolic}, {"hard link", hard}, {"FIFO", not_a_file}};
    // The lambdas capture nothing, so they fit a plain function pointer and every way of writing
    // can share one table. Their file objects are local and end with the call, so no pairing
    // leaves a file open for the next.
    struct writer {
        const char* what;
        int (*open)(const std::string& name);
    } writers[] = {
        {"create", [](const std::string& n) { dos_file f; return dos_create(f, n); }},
        {"append", [](const std::string& n) { text_file t; return text_append(t, n); }},
        {"append or create", [](const std::string& n) { text_file t; return text_append_or_create(t, n); }},
        {"open to write", [](const std::string& n) { dos_file f; return dos_open(f, n, open_write); }},
        {"open read/write, deny all", [](const std::string& n) { dos_file f; return dos_open(f, n, open_read_write | share_deny_all); }},
    };
    // Four plants against five writers make 20 pairings, each set up anew.
    for (const plant& p : plants) {
        for (const writer& w : writers) {
            SCOPED_TRACE(std::string(w.what) + " on a " + p.what);
            // Removing a symbolic link takes away the link and not its target, so both names are
            // cleared one by one.
            std::filesystem::remove(at);
            std::filesystem::remove(target);
            const std::string what = p.what;
            // The dangling link gets no target, so a file appearing there later could only have
            // been created through the link.
            if (what != "dangling symbolic link") write_file(target, "the sysop's");
            if (what == "hard link") {
                std::filesystem::create_hard_link(target, at);
            } else if (what == "FIFO") {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            } else {
                std::filesystem::create_symlink(target, at);
            }
            EXPECT_EQ(w.open("C:\\RA\\WRITTEN.DAT"), io_access_denied);
            // The failure names the file as it is spelled on disk, though it was asked for in
            // capitals.
            EXPECT_EQ(dos_last_failure().host_path, at);
            EXPECT_EQ(dos_last_failure().reason, p.reason);
            // A refusal for the kind of file must not look like one caused by another holder's
            // lock.
            EXPECT_FALSE(dos_last_failure().locked);
            // exists() follows links, so with the link still in place it is false only while the
            // target is missing.
            if (what == "dangling symbolic link") {
                EXPECT_FALSE(std::filesystem::exists(target));
            } else if (what != "FIFO") {
                EXPECT_EQ(read_file(target), "the sysop's");
            }
        }
    }
    std::filesystem::remove(at);
    write_file(target, "the sysop's");
    std::filesystem::create_symlink(target, at);
    text_file t;
    ASSERT_EQ(text_open_read(t, "C:\\RA\\Written.Dat"), io_ok);
    std::string line;
    EXPECT_TRUE(text_read_line(t, line));
    EXPECT_EQ(line, "the sysop's");
}

// The same name, another file: one opened again by its id is refused.
TEST_F(DosFiles, OpeningAgainTakesOnlyTheSameFile) {
    const std::string at = tmp / "c/RA/Config.RA";
    dos_file f;
    ASSERT_EQ(dos_open(f, at, open_read | share_deny_write), io_ok);
    // The id is a value that outlives the close; it has to be taken while the file is open.
    const file_id read = dos_id(f);
    dos_close(f);
    EXPECT_NE(read, file_id{});
    // Access and sharing may differ from the first open; the id alone decides whether it is the
    // same file.
    EXPECT_EQ(dos_open_same(f, at, open_read_write | share_deny_all, read), io_ok);
    dos_close(f);
    // The new file is made while the old one still exists, so the two cannot have the same inode
    // number. The rename then puts it under the old name.
    write_file(tmp / "c/RA/new", "another");
    std::filesystem::rename(tmp / "c/RA/new", at);
    EXPECT_EQ(dos_open_same(f, at, open_read_write | share_deny_all, read), io_access_denied);
    EXPECT_EQ(dos_failure_text(), at + ": not the file the door opened before: another was put in its place");
    // The file was open for a moment to be compared or refused earlier; either way f must not be
    // left holding a descriptor.
    EXPECT_FALSE(f.fd.valid());
}

TEST_F(DosFiles, TextLinesInEveryEndingAndCtrlZ) {
    // Holds the line ends CR LF, LF and a lone CR, one line longer than the limit of 255, and a
    // Ctrl-Z (0x1A) that ends the text before the file does.
    write_file(tmp / "c/t.txt", "one\r\ntwo\nthree\rfour\r\n" + std::string(600, 'x') + "\r\nlast\x1Ahidden\r\n");
    text_file t;
    ASSERT_EQ(text_open_read(t, "C:\\T.TXT"), io_ok);
    std::vector<std::string> lines;
    std::string line;
    while (text_read_line(t, line, 255)) lines.push_back(line);
    text_close(t);
    // one, two, three, four, the cut line and last make six. The 345 characters cut off do not
    // come back as a line of their own, and "hidden" after the Ctrl-Z is not read.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "three");
    EXPECT_EQ(lines[3], "four");
    EXPECT_EQ(lines[4], std::string(255, 'x'));  // the rest of a long line is skipped
    EXPECT_EQ(lines[5], "last");

    // text_write adds no line end and text_write_line adds CR LF, so "a" and "b" become one line,
    // "ab".
    ASSERT_EQ(text_create(t, "C:\\Out.Txt"), io_ok);
    EXPECT_EQ(text_write(t, "a"), io_ok);
    EXPECT_EQ(text_write_line(t, "b"), io_ok);
    text_close(t);
    ASSERT_EQ(text_append(t, "c:\\out.txt"), io_ok);
    EXPECT_EQ(text_write_line(t, std::string(700, 'y')), io_ok);
    text_close(t);
    EXPECT_EQ(read_file(tmp / "c/Out.Txt"), "ab\r\n" + std::string(700, 'y') + "\r\n");
    // Appending does not create a missing file.
    EXPECT_EQ(text_append(t, "C:\\None.Txt"), io_file_not_found);

    ASSERT_EQ(text_open_read(t, "C:\\Out.Txt"), io_ok);
    EXPECT_FALSE(text_eof(t));
    // The file has two lines, "ab" and the 700 characters, and the long one also takes just one
    // read. The end is reached only after both.
    text_read_line(t, line);
    text_read_line(t, line);
    EXPECT_TRUE(text_eof(t));
    text_close(t);
}

TEST_F(DosFiles, SharingModesKeepOtherProcessesOut) {
    const std::string name = "C:\\RA\\CONFIG.RA";
    dos_file f;
    {
        // The holder keeps the file open until its block ends, so the reader is gone before the
        // writer below begins.
        dos_holder reader(name, open_read | share_deny_write);
        // Checked first, since the refusals below mean something only while the file is really
        // held.
        ASSERT_TRUE(reader.held);
        EXPECT_EQ(dos_open(f, name, open_read_write | share_deny_all), io_access_denied);
        EXPECT_EQ(dos_create(f, name), io_access_denied);  // no truncating under a reader
        ASSERT_EQ(dos_open(f, name, open_read | share_deny_write), io_ok);  // readers share
        dos_close(f);
        // The holder denies writing, and this open neither writes nor denies anything, so the two
        // agree.
        ASSERT_EQ(dos_open(f, name, open_read | share_deny_none), io_ok);
        dos_close(f);
    }
    {
        dos_holder writer(name, open_read_write | share_deny_all);
        ASSERT_TRUE(writer.held);
        EXPECT_EQ(dos_open(f, name, open_read | share_deny_write), io_access_denied);
        EXPECT_EQ(dos_open(f, name, open_read_write | share_deny_all), io_access_denied);
    }
    // Both gone: the deny-all open goes through.
    ASSERT_EQ(dos_open(f, name, open_read_write | share_deny_all), io_ok);
    dos_close(f);
    // The content also shows that the refused dos_create above truncated nothing.
    EXPECT_EQ(read_file(tmp / "c/RA/Config.RA"), "config");
}

// However a file goes out of use, its descriptor is closed and its sharing
// lock is free: another deny-all open goes through.
TEST_F(DosFiles, AFileOutOfUseLetsGoOfItsDescriptorAndLock) {
    const std::string name = "C:\\RA\\CONFIG.RA";
    struct way {
        const char* what;
        void (*use)(const std::string& name);  // holds the file with a deny-all lock while it runs
    };
    const way ways[] = {
        {"goes out of scope",
         [](const std::string& n) {
             dos_file f;
             ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
         }},
        {"moved to another that goes",
         [](const std::string& n) {
             dos_file f;
             ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
             dos_file g = std::move(f);
             // The moved-from file must be empty, or two owners would close the same descriptor.
             EXPECT_FALSE(f.fd.valid());
             EXPECT_EQ(dos_close(f), io_not_open);
         }},
        {"opened again on another file",
         [](const std::string& n) {
             static dos_file f;  // outlives the way: only the second open may let it go
             ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
             ASSERT_EQ(dos_open(f, "C:\\ETC\\hosts", open_read), io_ok);
         }},
        {"opened again and refused",
         [](const std::string& n) {
             static dos_file f;
             ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
             // An open that fails still lets go of the file f held before. The deny-all open that
             // follows gives f a file again, for the refused access mode to release in turn.
             ASSERT_EQ(dos_open(f, "C:\\RA\\Missing.Dat", open_read), io_file_not_found);
             ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
             ASSERT_EQ(dos_open(f, n, 0x03), io_access_denied);  // no such access
         }},
        {"a text file going out of scope",
         [](const std::string& n) {
             text_file t;
             ASSERT_EQ(text_append(t, n), io_ok);
         }},
        {"a halt unwinding past it",
         [](const std::string& n) {
             try {
                 dos_file f;
                 ASSERT_EQ(dos_open(f, n, open_read_write | share_deny_all), io_ok);
                 text_file t;
                 ASSERT_EQ(text_open_read(t, n), io_ok);
                 // halt throws while both f and t are open on the file, so the unwinding must run
                 // both destructors.
                 halt(0);
             } catch (const halt_request&) {
             }
         }},
    };
    const std::string host = tmp / "c/RA/Config.RA";
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        w.use(name);
        // Counted before the open below, which adds a descriptor of its own.
        EXPECT_EQ(descriptors_of(host), 0u);
        dos_file again;
        EXPECT_EQ(dos_open(again, name, open_read_write | share_deny_all), io_ok);
    }
}

TEST_F(DosFiles, ConcurrentAppendersNeverMixInsideALine) {
    constexpr int procs = 6, lines = 300;
    std::vector<pid_t> kids;
    text_file t;
    // Created once here, because text_append in the children refuses a missing file.
    ASSERT_EQ(text_create(t, "C:\\Shared.Log"), io_ok);
    text_close(t);
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            // Opened after the fork, so that the children do not share one file position through
            // an inherited descriptor.
            text_file a;
            // A child reports by its exit code, as its test assertions would not reach the parent.
            // _exit also keeps it from running the parent's exit handlers and flushing its buffers
            // twice.
            if (text_append(a, "C:\\SHARED.LOG") != io_ok) _exit(1);
            std::string line(400, static_cast<char>('A' + p));
            for (int i = 0; i < lines; ++i) text_write_line(a, line);
            text_close(a);
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int st;
        waitpid(k, &st, 0);
        EXPECT_EQ(WEXITSTATUS(st), 0);
    }
    ASSERT_EQ(text_open_read(t, "C:\\Shared.Log"), io_ok);
    std::string line;
    int count = 0;
    // Two lines run together would be 800 characters, so the limit of 1000 shows them whole
    // instead of cutting them back to a valid-looking length.
    while (text_read_line(t, line, 1000)) {
        ++count;
        // Every line must be 400 times its first letter, A to F by child; a mixed, short or empty
        // line fails.
        ASSERT_EQ(line, std::string(400, line[0])) << "line " << count;
    }
    text_close(t);
    // 6 * 300 = 1800 lines, so lines lost or overwritten are noticed too.
    EXPECT_EQ(count, procs * lines);
}

}  // namespace
