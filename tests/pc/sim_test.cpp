// The simulated PC: its clock, keyboard, link, speaker and disks.
#include <gtest/gtest.h>

#include "pc/screen.h"
#include "pc/sim.h"

using namespace velk;

using namespace platform;

namespace {

// Drives the simulated machine through the same pc interface a door uses, then compares the
// answers with the state kept in sim. Each test starts from sim_install. Time is simulated:
// delays, idle waits and the sim_advance calls move it, so minutes pass without real waiting, and
// tones and key waits are measured on that one clock.
struct Sim : ::testing::Test {
    void SetUp() override { sim_install(); }
};

TEST_F(Sim, ClockMovesOnlyWhenTheDoorWaits) {
    sim_set_time(0, 0, 0);
    EXPECT_EQ(pc.bios_ticks(), 0u);
    EXPECT_EQ(pc.bios_ticks(), 0u);
    pc.delay_ms(1000);
    // The rate is 1193180 / 65536, about 18.2 ticks a second: 1 s gives 18 whole ticks and 60 s
    // gives 1092.
    EXPECT_EQ(pc.bios_ticks(), 18u);  // 18.2 a second
    sim_advance_ms(59'000);
    EXPECT_EQ(pc.bios_ticks(), 1092u);  // a minute
    uint32_t t = pc.bios_ticks();
    pc.idle_wait(0);  // up to the next tick
    EXPECT_EQ(pc.bios_ticks(), t + 1);
    uint64_t before = sim.elapsed_ms;
    pc.idle_wait(5);
    EXPECT_EQ(sim.elapsed_ms, before + 5);
    sim_advance_ticks(10);
    // The 5 ms wait stayed within tick t + 1, so ten more make t + 11.
    EXPECT_EQ(pc.bios_ticks(), t + 11);
}

TEST_F(Sim, MidnightWrapsTicksAndDate) {
    sim_set_date(1999, 12, 31);
    sim_set_time(23, 59, 59, 90);
    int h, m, s, hs, y, mo, d, dow;
    pc.get_time(h, m, s, hs);
    EXPECT_EQ(hs, 90);
    EXPECT_GT(pc.bios_ticks(), 1573000u);
    // 23:59:59.90 plus 0.20 s is 0:00:00.10 on the next day, which also changes month and year.
    pc.delay_ms(200);
    EXPECT_LT(pc.bios_ticks(), 3u);
    pc.get_date(y, mo, d, dow);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(dow, 6);  // a Saturday
    pc.get_time(h, m, s, hs);
    EXPECT_EQ(h * 3600 + m * 60 + s, 0);
    EXPECT_EQ(hs, 10);
    sim_set_date(2024, 2, 29);
    pc.get_date(y, mo, d, dow);
    EXPECT_EQ(dow, 4);
}

TEST_F(Sim, ScriptedKeysWithShiftAndScrollLock) {
    // The explicit length keeps the embedded zero, which announces an extended key: 0x3B is then
    // read as 59.
    sim_push_keys(std::string("a\0\x3B", 3));
    sim_push_scan(46, true);  // ALT + Shift + C
    sim_push_key('x', false, true);
    ASSERT_TRUE(pc.key_pressed());
    EXPECT_EQ(pc.read_key(), 'a');
    EXPECT_EQ(pc.read_key(), 0);
    EXPECT_EQ(pc.read_key(), 59);
    // Shift and Scroll Lock travel with the scripted keys, so the flags must be looked at between
    // the reads.
    EXPECT_FALSE(pc.shift_flags().shift);
    EXPECT_EQ(pc.read_key(), 0);
    EXPECT_EQ(pc.read_key(), 46);
    EXPECT_TRUE(pc.shift_flags().shift);
    EXPECT_EQ(pc.read_key(), 'x');
    EXPECT_TRUE(pc.shift_flags().scroll_lock);
    EXPECT_FALSE(pc.key_pressed());
    EXPECT_EQ(pc.read_key(), 0);  // nothing can come: 0, 0
    EXPECT_EQ(pc.read_key(), 0);
}

TEST_F(Sim, IdleHookScriptsEventsAtASimulatedTime) {
    sim.on_idle = [] {
        // The empty-queue test keeps the hook from piling up further keys on later idle calls.
        if (sim.elapsed_ms >= 240'000 && sim.keys.empty()) sim_push_key('q');
    };
    std::string why;
    ASSERT_TRUE(pc.serial.open(0, {}, line_stall_limit_ms, why));
    sim_push_received("caller typing");  // does not end the wait for a local key
    EXPECT_EQ(pc.read_key(), 'q');  // waits four minutes in no time
    EXPECT_GE(sim.elapsed_ms, 240'000u);
    // The clock may overshoot by part of a tick of about 55 ms, hence the 100 ms margin.
    EXPECT_LT(sim.elapsed_ms, 240'100u);
}

TEST_F(Sim, LinkRecordsWhatTheDoorDid) {
    sim.open_succeeds = false;
    std::string why;
    // Ports count from 0, so 1 is COM2.
    EXPECT_FALSE(pc.serial.open(1, {}, line_stall_limit_ms, why));
    EXPECT_NE(why.find("COM2"), std::string::npos);
    sim.open_succeeds = true;
    ASSERT_TRUE(pc.serial.open(1, {}, line_stall_limit_ms, why));
    sim_push_received("hi");
    pc.idle_wait(0);  // input waiting: the clock stays
    EXPECT_EQ(sim.elapsed_ms, 0u);
    EXPECT_TRUE(pc.serial.char_ready());
    EXPECT_EQ(pc.serial.receive(), 'h');
    EXPECT_EQ(pc.serial.receive(), 'i');
    EXPECT_EQ(pc.serial.receive(), -1);
    const uint8_t out[] = {'o', 'k', 255};
    pc.serial.send(out, 3);
    pc.serial.purge_output();
    pc.serial.set_dtr(false);
    EXPECT_TRUE(pc.serial.carrier());
    sim_drop_carrier();
    EXPECT_FALSE(pc.serial.carrier());
    // The purge is logged but leaves the record of sent bytes alone; taking that record empties
    // it.
    EXPECT_EQ(sim_take_sent(), "ok\xFF");
    EXPECT_EQ(sim.sent, "");
    // The refused open is logged too, which puts the successful one at index 1.
    ASSERT_EQ(sim.link_events.size(), 4u);
    EXPECT_EQ(sim.link_events[1].call, sim_link_call::open);
    EXPECT_EQ(sim.link_events[1].port, 1);
    EXPECT_EQ(sim.link_events[2].call, sim_link_call::purge);
    EXPECT_EQ(sim.link_events[3].call, sim_link_call::dtr_off);
    EXPECT_FALSE(sim.dtr);
}

TEST_F(Sim, SpeakerLogAndDisks) {
    pc.sound(440);
    pc.delay_ms(100);
    pc.sound(880);  // a new tone ends the old one
    pc.delay_ms(50);
    pc.nosound();
    // The timer divides 1193180 by the pitch, and 1193180 / 18 = 66287 does not fit its 16-bit
    // divisor.
    pc.sound(18);  // too low for the PC's timer: silence
    EXPECT_FALSE(sim_speaker_on());
    ASSERT_EQ(sim.tones.size(), 2u);
    EXPECT_EQ(sim.tones[0].hz, 440u);
    EXPECT_EQ(sim.tones[0].stop_ms - sim.tones[0].start_ms, 100u);
    // The second tone runs from 100 to 150 ms; the refused pitch adds no entry.
    EXPECT_EQ(sim.tones[1].stop_ms, 150u);

    sim.disks[3] = {int64_t(5) << 40, int64_t(3) << 32};  // beyond 32 bits
    EXPECT_EQ(pc.disk_total(3), int64_t(5) << 40);
    EXPECT_EQ(pc.disk_free(3), int64_t(3) << 32);
    // A drive with no entry in sim.disks reports -1.
    EXPECT_EQ(pc.disk_total(4), -1);
}

TEST_F(Sim, BellIsTakenByPresent) {
    // Character 7 only sets console.bell; present counts the bell and clears the flag, so it
    // sounds once.
    crt_write_char(7);
    pc.present(false);
    EXPECT_EQ(sim.bells, 1u);
    EXPECT_FALSE(console.bell);
}

}  // namespace
