// A caller on the simulated PC: a BBS directory of its own (the drop files of
// an ANSI caller on COM1), the door started on it, and a script that answers
// what the door sends the way a caller or the sysop would.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/records.h"
#include "door/session.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/sim.h"
#include "supervise/keys.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "tests/support/files.h"

using namespace velk;

namespace velk_test {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

// What the door waits for and what is typed once it has been sent: caller
// keys arrive on the line, sysop keys on the local keyboard.
struct script_step {
    std::string after;          // text the caller has seen
    std::string keys;
    bool sysop = false;
    std::function<void()> then = nullptr;   // run before the keys are typed
};

struct call_fixture : ::testing::Test {
    fs::path old_dir;
    fs::path dir;
    std::vector<script_step> script;
    size_t next_step = 0;
    size_t seen_up_to = 0;

    void SetUp() override {
        old_dir = fs::current_path();
        // Short: the directory goes into 60-character fields of CONFIG.RA.
        static int made = 0;
        dir = fs::temp_directory_path() /
              ("velk-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        platform::sim_install();
        write_exitinfo();
        write_config(60);
        write_file(dir / "DORINFO1.DEF",
                   "Test BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nTest\r\n"
                   "Caller\r\nTestville\r\n1\r\n100\r\n60\r\n");
    }

    // The call is handed back, so that the next test's start-up takes it
    // over afresh, as the door does once in its run.
    void TearDown() override {
        platform::sim.on_idle = nullptr;
        if (term::term_device_installed()) term::term_restore_device();
        term::screen().door_active = false;
        link::link_close();
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    void write_exitinfo() {
        bbs::exitinfo_image e{};
        e.Baud = 38400;
        e.UserName.set("Test Caller");
        e.Location.set("Testville");
        e.Attribute = 0x08 | 0x02;      // ANSI, clear screen
        e.SecurityLevel = 100;
        e.TimeLeft = 60;
        e.ScreenLength = 23;
        e.LanguageNumber = 1;
        e.DateFormat = 1;
        write_file(dir / "EXITINFO.BBS",
                   std::string_view(reinterpret_cast<const char*>(&e), sizeof e));
    }

    // CONFIG.RA of a single-line BBS whose system directory is this one.
    void write_config(uint16_t page_seconds) {
        bbs::config_image c{};
        c.SysPath.set(dir.string());
        c.LogFileName.set(log_path().string());
        c.PageLength = page_seconds;
        write_file(dir / "CONFIG.RA",
                   std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
    }

    fs::path log_path() const { return dir / "VELK.LOG"; }

    // VELK.CTL in the door's directory, which is this test's directory.
    void write_ctl(std::string_view text) { write_file(dir / "VELK.CTL", text); }

    // The door taken over the call, as the application finds it after
    // door_startup; what start-up sent is dropped.
    void start() {
        door::door_startup();
        bbs::session().program_directory = dir.string() + "/";
        platform::sim_take_sent();
        seen_up_to = 0;
    }

    void play(std::vector<script_step> steps) {
        script = std::move(steps);
        next_step = 0;
        platform::sim.on_idle = [this] { answer(); };
    }

    void answer() {
        while (next_step < script.size()) {
            const script_step& s = script[next_step];
            size_t at = platform::sim.sent.find(s.after, seen_up_to);
            if (at == std::string::npos) return;
            seen_up_to = at + s.after.size();
            if (s.then) s.then();
            if (s.sysop)
                platform::sim_push_keys(s.keys);
            else
                platform::sim_push_received(s.keys);
            ++next_step;
        }
    }

    // Runs f until the door halts; the exit code, or -1 when f returned.
    template <typename F>
    int until_halt(F f) {
        try {
            f();
        } catch (const platform::halt_request& h) {
            return h.code;
        }
        return -1;
    }
};

// Where each of the texts shows in s, in order; fails when one is missing or
// out of order.
inline void expect_in_order(const std::string& s, const std::vector<std::string>& texts) {
    size_t from = 0;
    for (const std::string& t : texts) {
        size_t at = s.find(t, from);
        ASSERT_NE(at, std::string::npos) << "missing after offset " << from << ": " << t;
        from = at + t.size();
    }
}

}  // namespace velk_test
