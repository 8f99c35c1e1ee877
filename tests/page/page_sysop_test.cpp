// Paging the sysop: the lines of a tune file, the tune and the built-in
// alarm on the simulated clock, and who may answer.
#include <gtest/gtest.h>

#include "tests/support/app_call.h"
#include "chat/page.h"
#include "supervise/keys.h"

using namespace velk;

namespace {

using chat::tune_kind;
using velk_test::call_fixture;
using velk_test::write_file;

struct tune_case {
    const char* line;
    tune_kind kind;
    uint16_t frequency, duration;
};

TEST(TuneLine, TheLineRules) {
    const tune_case cases[] = {
        {"TONE 440 50", tune_kind::tone, 440, 50},
        {"  tone 440 50  ", tune_kind::tone, 440, 50},           // trimmed, any case
        {"Tone  440   50", tune_kind::tone, 440, 50},            // blanks between
        {"TONE 440 50;a comment", tune_kind::tone, 440, 50},
        {"TONE 440 50 ; a comment", tune_kind::tone, 440, 50},
        {"TONE 440", tune_kind::tone, 440, 0},                   // no duration: 0
        {"TONE 440x 50", tune_kind::tone, 0, 50},                // not a number: 0
        {"TONE 440 5x", tune_kind::tone, 440, 0},
        {"TONE 440;x 50", tune_kind::tone, 0, 50},               // the first runs to a blank
        {"TONE 70000 10", tune_kind::tone, 0, 10},               // not 16 bits
        {"TONE -5 10", tune_kind::tone, 0, 10},
        {"TONE 65535 65535", tune_kind::tone, 65535, 65535},
        {"TONE 10 20", tune_kind::tone, 10, 20},
        {"WAIT 25", tune_kind::wait, 0, 25},
        {"wait 25 7", tune_kind::wait, 0, 25},
        {"WAIT x", tune_kind::wait, 0, 0},
        {"WAIT", tune_kind::skipped, 0, 0},                      // the keyword needs its blank
        {"TONE", tune_kind::skipped, 0, 0},
        {"TONE\t440 50", tune_kind::skipped, 0, 0},
        {"TONES 440 50", tune_kind::skipped, 0, 0},
        {"; TONE 440 50", tune_kind::skipped, 0, 0},
        {"", tune_kind::skipped, 0, 0},
        {"BEEP 440 50", tune_kind::skipped, 0, 0},
    };
    for (const tune_case& c : cases) {
        chat::tune_step s = chat::parse_tune_line(c.line);
        EXPECT_EQ(s.kind, c.kind) << c.line;
        EXPECT_EQ(s.frequency, c.frequency) << c.line;
        EXPECT_EQ(s.duration, c.duration) << c.line;
    }
}

struct Page : call_fixture {
    uint8_t page(std::string_view tune = "page.ra") { return chat::page_sysop("AaCc\x1b", " ", tune); }

    struct tone {
        unsigned hz;
        unsigned duration;      // hundredths of a second
        unsigned rest_before = 0;
    };

    // The supervised pause counts whole clock ticks of about 55 ms.
    static double played_ms(unsigned hundredths) { return ((10 * hundredths + 27) / 55) * tick_ms; }

    // The tones in order, each after the rest before it: between the steps
    // of a tune no other time passes.
    void expect_tones(uint64_t began, const std::vector<tone>& tones) {
        ASSERT_EQ(platform::sim.tones.size(), tones.size());
        uint64_t last_stop = began;
        for (size_t i = 0; i < tones.size(); ++i) {
            const platform::sim_tone& t = platform::sim.tones[i];
            EXPECT_EQ(t.hz, tones[i].hz) << i;
            // The first step may start in the middle of a tick.
            EXPECT_NEAR(static_cast<double>(t.start_ms - last_stop), played_ms(tones[i].rest_before),
                        i == 0 ? tick_ms : 1.0)
                << i;
            EXPECT_NEAR(static_cast<double>(t.stop_ms - t.start_ms), played_ms(tones[i].duration),
                        i == 0 ? tick_ms : 1.0)
                << i;
            last_stop = t.stop_ms;
        }
    }

    // Pages with nothing to hear, no answer coming, and gives how long the
    // page took.
    double silent_page_ms() {
        const uint64_t began = platform::sim.elapsed_ms;
        EXPECT_EQ(page(), 0);
        EXPECT_TRUE(platform::sim.tones.empty());
        return static_cast<double>(platform::sim.elapsed_ms - began);
    }

    static constexpr double tick_ms = 65536000.0 / 1193180;
};

TEST_F(Page, WithoutATuneFileTheAlarmPlaysUntilThePagingTimeHasPassed) {
    write_config(2);
    start();
    uint64_t began = platform::sim.elapsed_ms;
    EXPECT_EQ(page(), 0);
    // 0.3 s steps until two seconds have been played: the seventh step begins
    // at 1.8 s and overruns the time.
    expect_tones(began, {{600, 30}, {800, 30}, {1000, 30}, {600, 30}, {800, 30}, {1000, 30}, {600, 30}});
    EXPECT_FALSE(platform::sim_speaker_on());
}

TEST_F(Page, APagingTimeOfZeroEndsAtOnceInSilence) {
    write_config(0);
    start();
    EXPECT_EQ(silent_page_ms(), 0.0);
}

TEST_F(Page, TheTuneFromTheSystemDirectoryRepeats) {
    write_config(1);
    write_file(dir / "PAGE.RA", "; a tune\r\ntone 500 20 ;x\r\n\r\nWAIT 10\r\nTONE 700 30\r\nnonsense\r\n");
    start();
    uint64_t began = platform::sim.elapsed_ms;
    EXPECT_EQ(page(""), 0);
    // A pass is 20 + 10 + 30 hundredths and a quarter second at the skipped
    // last line; the others take no time. The second pass ends after its
    // first tone, at 1.05 s.
    expect_tones(began, {{500, 20}, {700, 30, 10}, {500, 20, 25}});
    EXPECT_NEAR(static_cast<double>(platform::sim.elapsed_ms - began),
                2 * played_ms(20) + played_ms(10) + played_ms(30) + played_ms(25), tick_ms);
}

TEST_F(Page, TheGivenTuneFileComesFirstAndAMissingOneFallsBack) {
    write_config(1);
    write_file(dir / "PAGE.RA", "TONE 500 100\r\n");
    write_file(dir / "MINE.TUN", "TONE 900 100\r\n");
    start();
    page("  mine.tun ");
    ASSERT_FALSE(platform::sim.tones.empty());
    EXPECT_EQ(platform::sim.tones[0].hz, 900u);
    platform::sim.tones.clear();
    page("nowhere.ra");
    ASSERT_FALSE(platform::sim.tones.empty());
    EXPECT_EQ(platform::sim.tones[0].hz, 500u);
}

TEST_F(Page, ATuneWithoutStepsWaitsAQuarterSecondAPass) {
    write_config(1);
    write_file(dir / "PAGE.RA", "; nothing to play\r\nhello\r\n");
    start();
    // Four quarter seconds reach the paging time.
    EXPECT_NEAR(silent_page_ms(), 4 * played_ms(25), tick_ms);
}

TEST_F(Page, ALongStepIsNotCutShortBySixteenBits) {
    write_config(1);
    write_file(dir / "PAGE.RA", "TONE 440 7000\r\n");   // 70 s: more than 65535 ms
    start();
    uint64_t began = platform::sim.elapsed_ms;
    page();
    ASSERT_EQ(platform::sim.tones.size(), 1u);
    EXPECT_GE(platform::sim.tones[0].stop_ms - platform::sim.tones[0].start_ms, 69800u);
    EXPECT_GE(platform::sim.elapsed_ms - began, 69800u);
}

TEST_F(Page, ScrollLockSilencesTheTuneButNotItsTime) {
    write_config(1);
    start();
    platform::sim.flags.scroll_lock = true;
    // Four alarm steps reach the second.
    EXPECT_NEAR(silent_page_ms(), 4 * played_ms(30), tick_ms);
}

TEST_F(Page, EachSideAnswersOnlyWithItsOwnKeys) {
    write_config(60);
    start();
    // The sysop's blank and the caller's C, A and Escape are no answers, and
    // are used up; the sysop's C is, and ends the page before another tone.
    platform::sim_push_keys(" ");
    platform::sim_push_received("CAa");
    int tones_at_answer = -1;
    platform::sim.on_idle = [&] {
        if (platform::sim.tones.size() == 3 && tones_at_answer < 0) {
            platform::sim_push_keys("c");
            tones_at_answer = 3;
        }
    };
    EXPECT_EQ(page(), 'c');
    EXPECT_EQ(platform::sim.tones.size(), 3u);
    EXPECT_FALSE(supervise::key_poll());
    EXPECT_FALSE(platform::sim_speaker_on());
}

TEST_F(Page, TheCallersBlankCancelsAndKeysBehindItStay) {
    write_config(60);
    start();
    platform::sim_push_received("x yz");
    EXPECT_EQ(page(), ' ');
    EXPECT_EQ(platform::sim.tones.size(), 1u);
    EXPECT_EQ(supervise::key_get(), 'y');
    EXPECT_FALSE(supervise::keys().last_key_local);
}

TEST_F(Page, AnExtendedKeyIsNoAnswer) {
    write_config(1);
    start();
    platform::sim_push_scan(72);    // cursor up, from the sysop
    platform::sim_push_received(std::string("\0H", 2));
    EXPECT_EQ(page(), 0);
}

}  // namespace
