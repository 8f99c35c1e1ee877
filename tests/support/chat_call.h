// A caller on line on the simulated PC, ready for the sysop to break in:
// the door's output device installed, the status bar shown, the link open.
// Keys are played one at a time whenever the door waits, and an EMSI-capable
// caller's terminal answers the chat requests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "bbs/records.h"
#include "door/session.h"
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

namespace chat_test {

// An AVATAR caller normally has ANSI too; avatar_only has AVATAR alone.
enum class caller_emulation { plain, ansi, avatar, avatar_only };

inline void PrintTo(caller_emulation e, std::ostream* os) {
    const char* names[] = {"plain", "ansi", "avatar", "avatar-only"};
    *os << names[static_cast<int>(e)];
}

// A suite run for an ANSI and for an AVATAR caller, its tests named after
// the caller's terminal.
inline const auto ansi_and_avatar = ::testing::Values(caller_emulation::ansi, caller_emulation::avatar);
inline std::string ansi_or_avatar_name(const ::testing::TestParamInfo<caller_emulation>& info) {
    return info.param == caller_emulation::ansi ? "Ansi" : "Avatar";
}

// One key (or, for the caller, one burst of bytes) and who types it.
struct step {
    bool sysop;
    std::string keys;  // a sysop key "\0" + scan is an extended key
};

inline std::vector<step> sysop_types(std::string_view text) {
    std::vector<step> s;
    for (char c : text) s.push_back({true, std::string(1, c)});
    return s;
}
inline std::vector<step> caller_types(std::string_view text) {
    std::vector<step> s;
    for (char c : text) s.push_back({false, std::string(1, c)});
    return s;
}
inline std::vector<step> operator+(std::vector<step> a, const std::vector<step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline step sysop_scan(uint8_t scan) { return {true, std::string("\0", 1) + char(scan)}; }
const step sysop_esc{true, "\x1B"};
const step sysop_ctrl_s{true, "\x13"};

enum class emsi_answer { acknowledge, refuse, silent };

constexpr const char* emsi_start = "**EMSI_CHTF5D4\r";
constexpr const char* emsi_end = "**EMSI_TCH3C60\r";

inline size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

class ChatScenario : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("TovaChat");
        unsetenv("TOVACHAT");
        platform::sim_install();
        platform::crt_reset();
        bbs::session().d.Baud = 2400;
        bbs::session().ComPort = 1;
        bbs::session().d.UserName.set("Ada Caller");
        bbs::session().d.TimeLeft = 60;
        term::terminal().screen_length = 24;
        bbs::config().c.SysopName.set("Vera Sysop");
        bbs::config().c.StatusBack = 7;
        chat::state().chat_start_text = "Sysop breaking in for a chat:";
        chat::state().chat_end_text = "Sysop chat mode ended";
        supervise::keys().time_warning_hook = supervise::default_time_warning;
        supervise::keys().inactivity_hook = supervise::default_inactivity_check;
        door::install_default_hot_keys();
        emulation(caller_emulation::ansi);
        link::link_set_port(0);
        link::link_open();
        term::screen().door_active = true;
        term::term_install_device();
        supervise::status_draw(1);
        term::term_clear_screen();
        platform::sim_take_sent();
    }

    void TearDown() override {
        platform::sim.on_idle = nullptr;
        term::term_restore_device();
        term::screen().door_active = false;
    }

    static void emulation(caller_emulation e) {
        term::terminal().ansi = e == caller_emulation::ansi || e == caller_emulation::avatar;
        term::terminal().avatar = e == caller_emulation::avatar || e == caller_emulation::avatar_only;
    }

    static void emsi_caller(std::string_view capabilities) {
        bbs::session().d.EmsiSession = 1;
        bbs::session().d.EmsiCapabilities.set(capabilities);
    }

    // Plays the steps, one each time the door waits; before each step (and
    // once more when the steps are used up) `each` runs, so a test can look
    // at both screens between keys. EMSI chat requests are answered first.
    void play(std::vector<step> steps, std::function<void()> each = {}) {
        steps_ = std::move(steps);
        next_ = 0;
        each_ = std::move(each);
        answered_ = 0;
        platform::sim.on_idle = [this] { on_idle(); };
    }

    emsi_answer answer_ = emsi_answer::acknowledge;
    size_t requests_seen() const {
        return count_of(platform::sim.sent, emsi_start) + count_of(platform::sim.sent, emsi_end);
    }

private:
    void on_idle() {
        if (answer_ != emsi_answer::silent && requests_seen() > answered_) {
            ++answered_;
            platform::sim_push_received(answer_ == emsi_answer::acknowledge ? "**EMSI_ACKA490\r"
                                                                            : "**EMSI_NAKEEC3\r");
            return;
        }
        if (next_ > steps_.size()) return;
        if (each_) each_();
        if (next_ == steps_.size()) {
            ++next_;
            return;
        }
        const step& s = steps_[next_++];
        if (s.sysop)
            platform::sim_push_keys(s.keys);
        else
            platform::sim_push_received(s.keys);
    }

    std::vector<step> steps_;
    size_t next_ = 0;
    size_t answered_ = 0;
    std::function<void()> each_;
};

}  // namespace chat_test
