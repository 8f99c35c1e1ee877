/*
 * Collects one line from a caller key by key, echoing as it goes, until Enter, the limit, the
 * deadline or a lost caller ends it; keys received after the Enter go back to the caller_line for
 * the next read.
 */
#include "server/prompt.h"

namespace velk::server {

typed_line read_line(caller_line& caller, bool masked, size_t limit, std::chrono::steady_clock::time_point deadline) {
    typed_line t;
    std::string keys;
    for (;;) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(keys[i]);
            if (c == '\r' || c == '\n') {
                // A LF after CR is the rest of the same Enter.
                const size_t rest = i + 1 < keys.size() && c == '\r' && keys[i + 1] == '\n' ? i + 2 : i + 1;
                caller.put_back(keys.substr(rest));
                caller.send("\r\n");
                t.outcome = typed_line::line;
                return t;
            }
            // Backspace and delete do the same; on an empty text nothing is sent, so the prompt
            // before it stays on the screen.
            if (c == 8 || c == 127) {
                if (!t.text.empty()) {
                    t.text.pop_back();
                    caller.send("\b \b");
                }
            } else if (c >= 32 && c != 127) {
                if (t.text.size() >= limit) {
                    t.outcome = typed_line::too_long;
                    return t;
                }
                t.text += static_cast<char>(c);
                caller.send(masked ? std::string("*") : std::string(1, static_cast<char>(c)));
            }
        }
        keys.clear();
        // Worked out anew each round from the fixed deadline, so steady typing does not buy more
        // time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            t.outcome = typed_line::timed_out;
            return t;
        }
        const auto got = caller.receive(keys, static_cast<int>(left.count()));
        if (got == caller_line::result::gone) return t;
    }
}

}  // namespace velk::server
