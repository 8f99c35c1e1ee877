// Throughput of the output pipeline: a large ANSI screen written to an ANSI
// caller, and an AVATAR screen to an AVATAR caller, on a link that throws the
// bytes away, with the link's writes (one system call each on a real line)
// counted per KB sent.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/call.h"
#include "bbs/records.h"
#include "link/link.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "supervise/keys.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"
#include "term/sending.h"

using namespace velk;

namespace {

struct discard_link {
    static inline uint64_t bytes = 0;
    static inline uint64_t writes = 0;      // blocks the link writes out
    static inline bool queued = false;
    static void send(const uint8_t*, size_t n) {
        bytes += n;
        queued = true;
    }
    static void flush() {
        if (queued) ++writes;
        queued = false;
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void start_door(bool avatar) {
    platform::sim_install();
    static const auto call = std::make_unique<app::call>();  // one call for the whole run
    platform::pc.serial.send = discard_link::send;
    platform::pc.serial.flush = discard_link::flush;
    platform::crt_reset();
    term::terminal().ansi = true;
    term::terminal().avatar = avatar;
    bbs::session().d.TimeLeft = 32000;
    link::link_set_port(0);
    link::link_open();
    term::term_install_device();
    term::screen().door_active = true;
}

// A screen of the test data written again and again to a caller of that
// emulation.
void screen_through_pipeline(benchmark::State& state, const char* file, bool avatar) {
    const std::string art = read_file(std::string(VELK_TESTDATA_DIR) + "/" + file);
    if (art.empty()) {
        state.SkipWithError("no test data");
        return;
    }
    start_door(avatar);
    discard_link::bytes = discard_link::writes = 0;
    term::sending().link_calls = 0;
    for (auto _ : state) {
        term::write(art);
        // Keep the simulated call alive however long the run takes.
        bbs::session().d.TimeLeft = 32000;
        supervise::keys().idle_ticks = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * art.size()));
    state.counters["link_writes_per_KB_sent"] =
        discard_link::bytes ? static_cast<double>(discard_link::writes) * 1024.0 / static_cast<double>(discard_link::bytes)
                            : 0.0;
    state.counters["link_send_calls_per_KB_sent"] =
        discard_link::bytes ? static_cast<double>(term::sending().link_calls) * 1024.0 /
                                  static_cast<double>(discard_link::bytes)
                            : 0.0;
    state.counters["KB_sent_per_run"] = static_cast<double>(discard_link::bytes) / 1024.0 /
                                        static_cast<double>(state.iterations());
}
// The first benchmark is the one bench/door_calls.py sets beside tmux.
void BM_AnsiScreenThroughPipeline(benchmark::State& state) { screen_through_pipeline(state, "ansi/20fobmain.ans", false); }
BENCHMARK(BM_AnsiScreenThroughPipeline)->Unit(benchmark::kMillisecond);

// AVATAR codes take the stages a byte at a time.
void BM_AvatarScreenThroughPipeline(benchmark::State& state) { screen_through_pipeline(state, "avatar/wild1.avt", true); }
BENCHMARK(BM_AvatarScreenThroughPipeline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
