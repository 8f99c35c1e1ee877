#include "term/stop_check.h"

#include "link/link.h"
#include "term/key_slots.h"
#include "term/sending.h"
#include "term/terminal.h"

namespace velk::term {

bool output_stopped() { return !stop_keys().empty() && stop_keys()[0] == '\0'; }

namespace {

bool is_stop_key(uint8_t k) {
    return stop_keys().find(static_cast<char>(k)) != std::string::npos;
}

// Reads one waiting key: a stop key is put back and reported, anything else
// (an extended key with its second byte) is dropped.
bool take_waiting_stop_key() {
    const uint8_t k = keys_above().get();
    if (k == 0) {
        keys_above().get();
        return false;
    }
    if (!is_stop_key(k)) return false;
    keys_above().put_back(k);  // read again as the display ends
    return true;
}

}  // namespace

bool stop_check(uint8_t) {
    if (stop_keys().empty()) return true;
    if (output_stopped()) return false;
    if (keys_above().poll() && take_waiting_stop_key()) {
        // This byte still goes out; the ones after it do not.
        stop_keys().insert(stop_keys().begin(), '\0');
    }
    return true;
}

bool stop_requested() {
    if (stop_keys().empty()) return keys_above().poll();
    if (output_stopped()) return true;
    return keys_above().poll() && take_waiting_stop_key();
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

void discard_waiting_keys() {
    while (keys_above().poll()) keys_above().get();
}

}  // namespace velk::term
