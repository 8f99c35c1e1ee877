// The caller's line as the host gives it to us: one or two descriptors, what
// kind of thing they are, and the buffers in both directions. The link kinds
// (serial_open.cpp) set it up; serial_line.cpp moves the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

#include "pc/pc.h"
#include "posix/serial_telnet.h"
#include "posix/unique_fd.h"

namespace velk::platform {

enum class line_kind : uint8_t {
    tty,        // a serial device: carrier from the modem's DCD, DTR drops the line
    pty,        // a terminal without modem lines: carrier while the other side is open
    socket,     // carrier while connected; hanging up shuts the connection down
    stream,     // a pipe or file: carrier until end of input or a write error
};

// Output is written when this much is gathered (and before any wait): a
// screenful costs a few system calls, a caller's window is filled in one,
// and it stays below what may wait for the caller (serial_line.cpp).
// Each write wakes the caller's side once: on a local connection its
// reader then takes the door's CPU for a turn, so a big screen is sent in
// few of them.
constexpr size_t line_block_size = 131072;
// A line that does not take a block whole is given it a step at a time:
// once the line has taken a step's worth the door goes back to its work
// (and to the caller's keys), and writes again when another step has
// gathered. So a slow caller's keys are acted on as often as with blocks
// of a step.
constexpr size_t line_step_size = 32768;

struct line_state {
    bool open = false;
    line_kind kind = line_kind::stream;
    int in_fd = -1;              // owned's, or the BBS's (borrowed: let go only to hang up)
    int out_fd = -1;
    unique_fd owned;             // the one descriptor (both ends) we opened; empty for the BBS's own
    bool is_stdio = false;       // the BBS gave us the call on our standard files
    bool is_ctty = false;        // the line is this process's controlling terminal
    bool telnet = false;
    // A Unix socket: what the kernel took waits in the peer's queue, for a
    // program of the BBS to read when it likes; sent, as far as we can tell.
    bool unix_socket = false;
    bool lost = false;           // the caller is gone: carrier dropped, hung up or frozen
    bool termios_saved = false;
    termios saved_termios{};
    int saved_in_flags = -1;
    int saved_out_flags = -1;

    std::string out;             // bytes waiting to be written, already in line form
    size_t out_head = 0;         // of which those before this are written (while a write goes on)
    size_t flush_at = line_block_size;  // out is written when it reaches this size
    bool full = false;           // the line took less than it was given: the next write waits for room
    std::string in;              // caller's bytes not yet taken by the door
    size_t in_head = 0;
    int64_t input_looked_ms = -1;     // the line was last read then
    bool read_due = false;            // a wait for input began since
    telnet_state tn;

    int64_t carrier_seen_ms = -1000;  // when the line was last looked at
    int64_t stalled_ms = -1;          // a full line stopped taking bytes then
    int64_t queue_low = -1;           // the line's own queue at its lowest since the last write
    int64_t queue_stalled_ms = -1;    // and when it was last lower
    unsigned drain_look_ms = 0;       // a drain without an event looks again after this
    int saved_notsent_lowat = -1;     // a drain's TCP_NOTSENT_LOWAT is on; the value before it
    // How long the line may take no byte before the caller counts as gone:
    // the call's setting, given as it opens the line.
    int64_t stall_limit_ms = line_stall_limit_ms;
};

extern line_state line;

int64_t line_now_ms();
// The caller's line was open and the caller is gone.
bool line_gone();
// Take the descriptors prepared by a link kind into use (non-blocking, raw
// for a terminal) and start telnet when asked for. owned is the descriptor
// we opened for the line (then both ends), empty for those the BBS gave us;
// the line keeps it, or it is closed when the start fails.
bool line_start(int in_fd, int out_fd, line_kind kind, unique_fd owned, bool telnet);

bool is_controlling_terminal(int fd);

// Parse a VELK_COM value and open it; false when the port cannot be opened,
// with why naming the device or address and the system's reason.
bool open_line_from_setting(std::string_view value, std::string& why);
// What is wrong with a VELK_COM value, found without opening anything (the
// kind, its address or descriptor number, a device that is not there); empty
// when it may be opened.
std::string line_setting_mistake(std::string_view value);

// Fill pc.serial with the host's link kinds (serial_*.cpp); the port's kind
// is chosen from VELK_COM<p+1> when it is opened.
void use_posix_serial();

}  // namespace velk::platform
