// A local user who may write in a folder of the BBS puts a link where the
// door writes a file: a symbolic link or a hard link to a file of the
// sysop's. The real door writes through none of them: the sysop's file
// stays as it was, and the log or standard error says which file was
// refused and why. The caller's record goes back only to the EXITINFO.BBS
// that was read.
#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string precious = "The sysop's own file, which no caller's record may overwrite.\n" + std::string(2000, '#') + "\n";
const std::string symbolic_reason = "a symbolic link, which the door does not write through";
const std::string hard_reason = "a hard link (the file has 2 names), which the door does not write";

struct planting {
    const char* kind;  // "symbolic" or "hard"
    const std::string& reason;
};
const planting plantings[] = {{"symbolic", symbolic_reason}, {"hard", hard_reason}};

// The sysop's file, and a link to it at at.
fs::path plant(const installation& inst, const fs::path& at, const planting& p) {
    const fs::path victim = inst.dir / "sysop-file";
    write_file(victim, precious);
    fs::remove(at);
    if (std::string(p.kind) == "hard")
        fs::create_hard_link(victim, at);
    else
        fs::create_symlink(victim, at);
    return victim;
}

TEST(PlantedLinks, TheRecordGoesBackOnlyToTheExitInfoThatWasRead) {
    struct row {
        const char* what;
        std::string reason;
    } rows[] = {
        {"symbolic", symbolic_reason},
        {"hard", hard_reason},
        {"replaced", "not the file the door opened before: another was put in its place"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        installation inst;
        if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        const fs::path exitinfo = inst.bbs / "EXITINFO.BBS";
        fs::path victim;
        caller c;
        const auto code = call_and_quit(inst, c, [&] {
            if (std::string(r.what) == "replaced") {
                // Another file renamed over it: a regular file with one name.
                victim = inst.dir / "sysop-file";
                write_file(inst.bbs / "new", precious);
                fs::rename(inst.bbs / "new", exitinfo);
            } else {
                victim = plant(inst, exitinfo, std::string(r.what) == "hard" ? plantings[1] : plantings[0]);
            }
        });
        ASSERT_TRUE(code.has_value()) << "the door did not end";
        EXPECT_EQ(*code, 1);
        EXPECT_EQ(read_file(std::string(r.what) == "replaced" ? exitinfo : victim), precious);
        const std::string why = "ExitInfo.BBS not written back, the call's changes are lost: " + exitinfo.string() + ": " +
                                r.reason + " (I/O result 5)";
        EXPECT_NE(inst.log().find(why + "\r\n"), std::string::npos) << printable(inst.log());
        EXPECT_NE(read_file(inst.dir / "door.out").find("velk: " + why + "\n"), std::string::npos)
            << read_file(inst.dir / "door.out");
    }
}

// The activity file and the log, planted before the door starts: the call
// goes on as usual, its record goes back, and the sysop hears why.
TEST(PlantedLinks, TheActivityFileAndTheLogAreNotWrittenThrough) {
    for (const char* file : {"UserDoes.1", "RA.LOG"}) {
        for (const planting& p : plantings) {
            SCOPED_TRACE(std::string(file) + " as a " + p.kind + " link");
            installation inst;
            if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
            const fs::path at = inst.bbs / file;
            const fs::path victim = plant(inst, at, p);
            const std::string before = read_file(inst.bbs / "EXITINFO.BBS");
            caller c;
            const auto code = call_and_quit(inst, c, [] {});
            ASSERT_TRUE(code.has_value()) << "the door did not end";
            EXPECT_EQ(*code, 0);
            EXPECT_EQ(read_file(victim), precious);
            EXPECT_NE(read_file(inst.bbs / "EXITINFO.BBS"), before) << "the record did not go back";
            const std::string err = read_file(inst.dir / "door.out");
            if (std::string(file) == "RA.LOG") {
                const std::string why = "velk: The log is not written: " + at.string() + ": " + p.reason + "\n";
                EXPECT_NE(err.find(why), std::string::npos) << err;
                EXPECT_EQ(err.find(why), err.rfind(why)) << "told more than once: " << err;
            } else {
                const std::string why = "The activity file is not written: " + at.string() + ": " + p.reason;
                EXPECT_NE(inst.log().find(why + "\r\n"), std::string::npos) << printable(inst.log());
                EXPECT_NE(err.find("velk: " + why + "\n"), std::string::npos) << err;
            }
        }
    }
}

// The files the sysop's keys write, PageStat.RA (ALT-O) and a chat's
// capture file (^A in the line chat), with the sysop at a real terminal:
// the door at the menu, the sysop's keys, and what the pane shows then.
struct sysop_call {
    installation inst;
    tmux_door sysop;
    caller line;

    // False (with the reason in skipped) where the test cannot run.
    bool make(std::string& skipped) {
        if (!tmux_door::available()) skipped = "no tmux";
        else if (!inst.make(node_caller)) skipped = "velk or velk-bbs not built";
        return skipped.empty();
    }

    void at_menu() {
        const int port = free_port();
        ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port))));
        ASSERT_TRUE(line.connect_telnet(port, 10));
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    }

    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> args = {"send-keys", "-t", "velk"};
        args.insert(args.end(), k.begin(), k.end());
        ASSERT_EQ(sysop.tmux(args).code, 0);
    }
};

TEST(PlantedLinks, PageStatIsNotWrittenThroughALink) {
    for (const planting& p : plantings) {
        SCOPED_TRACE(p.kind);
        sysop_call call;
        std::string skipped;
        if (!call.make(skipped)) GTEST_SKIP() << skipped;
        const fs::path at = call.inst.bbs / "PAGESTAT.RA";
        const fs::path victim = plant(call.inst, at, p);
        STEP(call.at_menu());
        STEP(call.keys({"M-o"}));
        const std::string shown = call.sysop.showing("(H/O/N)");
        ASSERT_NE(shown.find("(H/O/N)"), std::string::npos) << shown;
        STEP(call.keys({"o"}));
        // Not written is an I/O failure: a run-time error ends the call,
        // and its exit procedure gives the record back.
        EXPECT_EQ(call.sysop.wait_exit(10), 5);
        EXPECT_EQ(read_file(victim), precious);
        const std::string log = call.inst.log();
        EXPECT_NE(log.find("PageStat.RA not written: " + at.string() + ": " + p.reason + "\r\n"), std::string::npos)
            << printable(log);
        EXPECT_NE(log.find("Runtime error 5 at "), std::string::npos) << printable(log);
    }
}

TEST(PlantedLinks, TheChatCaptureIsNotWrittenThroughALink) {
    for (const planting& p : plantings) {
        SCOPED_TRACE(p.kind);
        sysop_call call;
        std::string skipped;
        if (!call.make(skipped)) GTEST_SKIP() << skipped;
        const fs::path at = call.inst.dir / "chat.log";
        const fs::path victim = plant(call.inst, at, p);
        STEP(call.at_menu());
        STEP(call.keys({"M-C"}));
        ASSERT_TRUE(call.line.wait_for("Sysop breaking in for a chat:")) << call.line.screen;
        STEP(call.keys({"C-a"}));
        STEP(call.keys({"-l", at.string()}));
        STEP(call.keys({"Enter"}));
        // The note runs past the row's end; its start is enough.
        const std::string note = at.string() + ": " + p.reason.substr(0, 20);
        const std::string shown = call.sysop.showing(note);
        EXPECT_NE(shown.find("Error creating file."), std::string::npos) << shown;
        EXPECT_NE(shown.find(note), std::string::npos) << shown;
        STEP(call.keys({"Escape"}));
        ASSERT_TRUE(call.line.wait_for(" Your Choise ? ")) << call.line.screen;
        call.line.type("q");
        EXPECT_EQ(call.sysop.wait_exit(10), 0);
        EXPECT_EQ(read_file(victim), precious);
        EXPECT_EQ(call.line.screen.find(p.reason.substr(0, 20)), std::string::npos) << "the caller saw the sysop's note";
    }
}

}  // namespace
