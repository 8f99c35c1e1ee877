#include "term/stop_check.h"

#include "link/link.h"
#include "term/key_slots.h"
#include "term/sending.h"
#include "term/terminal.h"

namespace velk::term {

bool output_stopped(const stop_state& st) { return !st.keys.empty() && st.keys[0] == '\0'; }

bool output_stopped() { return output_stopped(stops()); }

namespace {

// Reads one waiting key: a stop key is put back and reported, anything else
// (an extended key with its second byte) is dropped.
bool take_waiting_stop_key(const stop_state& st, const key_slots& keys) {
    const uint8_t k = keys.get();
    if (k == 0) {
        keys.get();
        return false;
    }
    if (st.keys.find(static_cast<char>(k)) == std::string::npos) return false;
    keys.put_back(k);  // read again as the display ends
    return true;
}

}  // namespace

bool stop_check(stop_state& st, const key_slots& keys) {
    if (st.keys.empty()) return true;
    if (output_stopped(st)) return false;
    if (keys.poll() && take_waiting_stop_key(st, keys)) {
        // This byte still goes out; the ones after it do not.
        st.keys.insert(st.keys.begin(), '\0');
    }
    return true;
}

bool stop_requested() {
    const stop_state& st = stops();
    if (st.keys.empty()) return keys_above().poll();
    if (output_stopped(st)) return true;
    return keys_above().poll() && take_waiting_stop_key(st, keys_above());
}

uint8_t take_stop_key() {
    while (!stop_requested()) {
    }
    const uint8_t k = keys_above().get();
    if (!terminal().local) {
        sending().pending.clear();  // purged along with the link's queue
        link::link_purge_output();
    }
    stop_keys().clear();
    return k;
}

void set_stop_keys(std::string_view keys) {
    stop_keys().assign(keys.substr(0, 255));
    if (!terminal().local) {
        send_flush();
        link::link_drain_output();
    }
}

// The keys typed while the file was shown go, as many as both type-aheads
// hold: a keyboard that keeps typing (a console sending without pause) does
// not keep the door here, throwing the caller's keys away with its own.
void discard_waiting_keys() {
    constexpr int most = 2 * 256;
    for (int n = 0; n < most && keys_above().poll(); ++n) keys_above().get();
}

}  // namespace velk::term
