// A call on the simulated PC with the door's supervision installed as
// start-up leaves it: hot keys, hooks, status page 1, a caller on line.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bbs/records.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "door/hotkeys.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

using namespace velk;

namespace supervise_test {

constexpr int no_halt = -1;

// Runs f and gives the exit code of the halt it ended in, or no_halt.
inline int halt_code(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::halt_request& h) {
        return h.code;
    }
    return no_halt;
}

// Screen row r (0-based) as 80 characters.
inline std::string screen_row(int r) {
    std::string s;
    for (int c = 0; c < platform::screen_cols; ++c) s += static_cast<char>(platform::cell_char(c, r));
    return s;
}

inline uint8_t attr_at(int c, int r) { return platform::cell_attr(c, r); }

class SupervisedCall : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        platform::sim_install();
        char tmpl[] = "/tmp/velk_supervise_XXXXXX";
        dir = mkdtemp(tmpl);

        bbs::config().SystemDirectory = dir.string() + "/";
        bbs::config().c.LogFileName.set(dir.string() + "/VELK.LOG");
        bbs::config().c.StatusBack = 7;    // as without CONFIG.RA
        bbs::config().c.WantChatFore = 7;
        auto& d = bbs::session().d;
        d.Baud = 2400;
        d.UserName.set("Ann Caller");
        d.Location.set("Oslo");
        d.SecurityLevel = 100;
        d.TimeLeft = 30;
        d.TimeUsedToday = 10;
        bbs::session().NodeNumber = 1;

        supervise::keys().time_warning_hook = supervise::default_time_warning;
        supervise::keys().inactivity_hook = supervise::default_inactivity_check;
        supervise::clear_hot_keys();
        door::install_default_hot_keys();
        link::link_set_port(0);
        link::link_open();
        term::screen().door_active = true;
        term::term_install_device();
        platform::set_text_attr(7);
        supervise::status_draw(1);
        platform::sim_take_sent();
    }

    void TearDown() override {
        term::term_restore_device();
        term::screen().door_active = false;
        link::link_close();
        std::filesystem::remove_all(dir);
    }

    std::string log_text() const {
        std::ifstream f(dir / "VELK.LOG");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // One poll a tick for n ticks, as a door waiting for a key does.
    void wait_ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            supervise::key_poll();
            platform::sim_advance_ticks(1);
        }
        supervise::key_poll();
    }
};

}  // namespace supervise_test
