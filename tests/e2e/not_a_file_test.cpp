// What the BBS leaves for the door may be something other than a file: a
// FIFO (which would hold an open until someone writes to it) or a link to
// /dev/zero (which never ends). The door treats either as a file it cannot
// read, exactly as if the file were missing: the same messages, the same
// way out, and it never blocks or spins on it.
#include <sys/stat.h>

#include "posix/dosfile.h"
#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string stdio_caller = "UserName = Ena Tester\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\n";

// Digits stand for the clock in log lines, so two runs compare.
std::string without_digits(std::string s) {
    for (char& c : s)
        if (c >= '0' && c <= '9') c = '#';
    return s;
}

// The sysop's diagnosis names the reason and the file as found (in its own
// case) or as looked for, which differ by design between a missing file and
// a FIFO in its place; the rest of the log does not.
std::string same_reason(std::string log) {
    for (const std::string& reason : {std::string("No such file or directory"), std::string(velk::platform::not_a_file)})
        for (size_t at; (at = log.find(reason)) != std::string::npos;) log.replace(at, reason.size(), "<reason>");
    for (char& c : log) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return log;
}

struct outcome {
    int code;
    std::string caller_saw, log;
};

// The door on standard files with no caller input: it ends by itself once
// it reads the end of its input (or gives up earlier), whatever it found.
outcome run_with(const std::string& file, const char* kind) {
    installation inst;
    EXPECT_TRUE(inst.make(stdio_caller));
    const fs::path at = file == "VELK.CTL" ? inst.door / file : inst.bbs / file;
    fs::remove(at);
    if (std::string(kind) == "FIFO") {
        EXPECT_EQ(mkfifo(at.c_str(), 0644), 0);
    } else if (std::string(kind) == "/dev/zero") {
        fs::create_symlink("/dev/zero", at);
    }
    std::vector<std::string> env = inst.env("stdio");
    std::string cmd = "cd '" + inst.bbs.string() + "' && exec '" + (inst.door / "velk").string() + "'";
    program_result r = run_program({"/bin/sh", "-c", cmd}, env, 20);
    return {r.code, without_digits(r.out), without_digits(inst.log())};
}

}  // namespace

TEST(NotAFile, AFifoOrAnEndlessDeviceIsTakenAsAFileThatCannotBeRead) {
    installation probe;
    if (!probe.make(stdio_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
    for (const char* file : {"EXITINFO.BBS", "DORINFO1.DEF", "CONFIG.RA", "LIMITS.CTL", "LANGUAGE.RA", "ENGLISH.RAL",
                             "PAGE.RA", "PAGESTAT.RA", "USERON.BBS", "VELK.CTL"}) {
        const outcome missing = run_with(file, "missing");
        EXPECT_GE(missing.code, 0) << file << ": the door did not end when the file was missing";
        for (const char* kind : {"FIFO", "/dev/zero"}) {
            SCOPED_TRACE(std::string(file) + " as " + kind);
            const outcome got = run_with(file, kind);
            EXPECT_EQ(got.code, missing.code) << "-2: the door was still running after 20 s";
            EXPECT_EQ(got.caller_saw, missing.caller_saw);
            EXPECT_EQ(same_reason(got.log), same_reason(missing.log));
        }
    }
}
