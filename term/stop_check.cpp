#include "term/stop_check.h"

#include "door/records.h"
#include "link/link.h"
#include "supervise/keys.h"
#include "term/sending.h"

namespace term {

std::string stop_keys;

bool output_stopped() { return !stop_keys.empty() && stop_keys[0] == '\0'; }

namespace {

bool is_stop_key(uint8_t k) {
    return stop_keys.find(static_cast<char>(k)) != std::string::npos;
}

// The next key read must return the stop key again, from the keyboard it
// came from.
void put_back(uint8_t k) {
    std::string& buf = supervise::keys.last_key_local ? supervise::keys.local_buf : supervise::keys.remote_buf;
    buf.insert(buf.begin(), static_cast<char>(k));
}

// Reads one waiting key: a stop key is put back and reported, anything else
// (an extended key with its second byte) is dropped.
bool take_waiting_stop_key() {
    const uint8_t k = supervise::key_get();
    if (k == 0) {
        supervise::key_get();
        return false;
    }
    if (!is_stop_key(k)) return false;
    put_back(k);
    return true;
}

}  // namespace

bool stop_check(uint8_t) {
    if (stop_keys.empty()) return true;
    if (output_stopped()) return false;
    if (supervise::key_poll() && take_waiting_stop_key()) {
        // This byte still goes out; the ones after it do not.
        stop_keys.insert(stop_keys.begin(), '\0');
    }
    return true;
}

bool stop_requested() {
    if (stop_keys.empty()) return supervise::key_poll();
    if (output_stopped()) return true;
    return supervise::key_poll() && take_waiting_stop_key();
}

uint8_t take_stop_key() {
    while (!stop_requested()) {
    }
    const uint8_t k = supervise::key_get();
    if (!door::session.LocalMode) {
        sending.pending.clear();  // purged along with the link's queue
        serial::link_purge_output();
    }
    stop_keys.clear();
    return k;
}

void set_stop_keys(std::string_view keys) {
    stop_keys.assign(keys.substr(0, 255));
    if (!door::session.LocalMode) {
        send_flush();
        serial::link_drain_output();
    }
}

void discard_waiting_keys() {
    while (supervise::key_poll()) supervise::key_get();
}

}  // namespace term
