// The IEMSI chat handshake: ask the caller's terminal program to start (or
// end) its chat screen and wait for its acknowledgement.
#include <algorithm>
#include <string>

#include "chat/chat.h"
#include "chat/chat_io.h"
#include "common/text.h"
#include "link/link.h"
#include "pc/pc.h"
#include "supervise/keys.h"

namespace velk::chat {

namespace {

constexpr const char* chat_start = "**EMSI_CHTF5D4\r";
constexpr const char* chat_end = "**EMSI_TCH3C60\r";
constexpr const char* acknowledge = "**EMSI_ACKA490\r";
constexpr const char* refuse = "**EMSI_NAKEEC3\r";
constexpr size_t window_size = 15;
constexpr uint32_t try_ticks = 182;  // ten seconds
constexpr int tries = 3;

}  // namespace

bool emsi_chat_handshake(bool start) {
    put(":\b \b");
    uint32_t sent_at = 0;
    auto request = [&] {
        put(start ? chat_start : chat_end);
        sent_at = platform::pc.bios_ticks();
    };
    request();

    std::string window;
    int failed = 0;
    for (;;) {
        // The caller's bytes are the answer and never keys, so the call is
        // supervised here without a key poll: a signal or a lost line ends
        // it rather than leave the wait to run out its thirty seconds.
        supervise::supervise();
        if (link::link_char_ready()) {
            char c = static_cast<char>(common::upper_char(link::link_receive_char()));
            if (window.size() < window_size) window += c;
            size_t star = window.find('*');
            window.erase(0, star == std::string::npos ? window.size() : star);
            if (window == acknowledge) return true;
        } else {
            const uint32_t waited = platform::pc.bios_ticks() - sent_at;
            const uint32_t to_retry = waited <= try_ticks ? try_ticks + 1 - waited : 1;
            link::link_give_slice(std::min(supervise::ms_for_ticks(to_retry), supervise::ms_until_due()));
        }
        uint32_t now = platform::pc.bios_ticks();
        if (now - sent_at > try_ticks || now < sent_at || window == refuse) {
            window.clear();
            if (++failed == tries) return false;
            request();
        }
    }
}

}  // namespace velk::chat
