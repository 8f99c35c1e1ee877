// The sysop's side of the door: hot keys, the door's status page, paging,
// chat, the activity text and the log.
#include <velk/door.h>

#include <utility>

#include "bbs/log.h"
#include "chat/chat.h"
#include "chat/page.h"
#include "kit/state.h"
#include "link/link.h"
#include "supervise/hotkeys.h"
#include "supervise/status.h"
#include "term/output.h"

namespace velk::kit {

namespace {

// The hot-key table holds plain functions, one a slot: each slot's own
// calls the action the door gave for it.
template <size_t... Slot>
constexpr std::array<supervise::hot_key_proc, sizeof...(Slot)> slot_calls(std::index_sequence<Slot...>) {
    return {{+[] { state().hot_keys[Slot](); }...}};
}
constexpr auto hot_key_calls = slot_calls(std::make_index_sequence<supervise::hot_key_slots>());

constexpr uint8_t door_status_page = 8;

}  // namespace

void hot_key(int key, std::function<void()> action) {
    const int slot = key - key_extended;
    if (slot <= 0 || slot >= supervise::hot_key_slots) return;
    const bool set = static_cast<bool>(action);
    state().hot_keys[slot] = std::move(action);
    supervise::hot_key_table()[slot] = set ? hot_key_calls[slot] : nullptr;
}

void status_page(std::string_view first, std::string_view second) {
    supervise::status().door_page[0] = first.substr(0, 80);
    supervise::status().door_page[1] = second.substr(0, 80);
    if (supervise::status().current_page == door_status_page) supervise::status_draw(door_status_page + 10);
}

void show_to_sysop(std::string_view line) {
    if (!chat::state().caller_view) chat::keep_caller_view();
    link::state().local_only = true;
    term::write_line(line);
    link::state().local_only = false;
}

int page_sysop(std::string_view reason, std::string_view sysop_keys, std::string_view caller_keys,
               std::string_view tune_file) {
    chat::state().page_reason = reason;
    const int answer = chat::page_sysop(sysop_keys, caller_keys, tune_file);
    // What the sysop alone was shown leaves with the page, so whatever comes
    // next (a chat's repaint above all) starts from what the caller saw.
    chat::restore_caller_view();
    return answer;
}

void chat() { chat::chat_enter(); }
void set_activity(std::string_view text) { bbs::set_activity(text); }
void log(std::string_view line) { bbs::log_line(line); }

}  // namespace velk::kit
