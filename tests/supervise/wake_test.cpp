// An idle door wakes when something is due, not at every tick: the same
// call waited out once tick by tick and once in waits as long as the door
// asks for must show the same things at the same ticks.
#include "tests/support/supervised_call.h"

#include VELK_TEST_CALL_HEADER
#include "tests/support/fresh_call.h"

using namespace velk;

using namespace supervise;
using namespace supervise_test;

namespace {

// What the door has shown by a moment: everything sent to the caller and
// the status bar's two rows.
struct shown {
    uint32_t tick;
    std::string sent, bar;
    bool operator==(const shown&) const = default;
};

std::vector<shown> seen;
uint64_t waits = 0;

// Each wait begins right after a supervision pass: what changed since the
// last wait is noted with the tick it is shown at.
void note_at_wait() {
    ++waits;
    shown now{platform::sim_ticks(), platform::sim.sent, screen_row(23) + screen_row(24)};
    if (seen.empty() || seen.back().sent != now.sent || seen.back().bar != now.bar) seen.push_back(now);
}

enum class wait_kind { key, delays };

class Wake : public SupervisedCall, public ::testing::WithParamInterface<std::tuple<wait_kind, uint8_t>> {
protected:
    // A call of its own from the start until the door ends it: the caller
    // has five minutes left and types nothing.
    std::vector<shown> play(bool whole_waits) {
        TearDown();
        velk_test::fresh_call<VELK_TEST_CALL>();
        SetUp();
        // A door that sleeps several ticks wakes in the tick something is
        // due, but not at its first millisecond: half a minute away from
        // the minute's turn, the clock it draws then reads the same.
        platform::sim_set_time(10, 0, 30);
        platform::sim.whole_waits = whole_waits;
        bbs::session().d.TimeLeft = 5;
        status_draw(std::get<1>(GetParam()));
        seen.clear();
        waits = 0;
        platform::sim.on_wait = note_at_wait;
        const int code = halt_code([] {
            if (std::get<0>(GetParam()) == wait_kind::key) key_get();
            for (;;) supervised_delay(30000);  // the page tune's rests
        });
        EXPECT_EQ(code, 0);
        seen.push_back({platform::sim_ticks(), platform::sim.sent, screen_row(23) + screen_row(24)});
        return seen;
    }
};

TEST_P(Wake, IdleWaitsEndWhenSomethingIsDueAndShowTheSameAtTheSameTicks) {
    const std::vector<shown> tick_by_tick = play(false);
    const std::vector<shown> whole = play(true);
    // Warned at three and cut at four idle minutes, the minutes and the
    // clock drawn meanwhile.
    EXPECT_NE(whole.back().sent.find("You are about to be disconnected for inactivity!"), std::string::npos);
    EXPECT_NE(whole.back().sent.find("* User Inactivity Timeout, Disconnecting *"), std::string::npos);
    EXPECT_GE(whole.size(), 4u);
    ASSERT_EQ(whole.size(), tick_by_tick.size());
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_TRUE(whole[i] == tick_by_tick[i]) << "change " << i << " at tick " << whole[i].tick << " / "
                                                 << tick_by_tick[i].tick << "\n" << whole[i].bar << "\n"
                                                 << tick_by_tick[i].bar;
    // Over four minutes: a wait a second at most, and one for each change.
    const uint64_t seconds = uint64_t{whole.back().tick - whole.front().tick} * 65536 / 1193180;
    EXPECT_LE(waits, seconds + whole.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(KeyWaitAndDelays, Wake,
                         ::testing::Combine(::testing::Values(wait_kind::key, wait_kind::delays),
                                            ::testing::Values(uint8_t{1}, uint8_t{4})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == wait_kind::key ? "key" : "delays") +
                                    "_status_page_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
