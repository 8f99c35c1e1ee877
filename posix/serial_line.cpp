// Moving bytes over the caller's line: output gathered into blocks, input
// taken in whole reads, the carrier looked at without costing a system call
// per byte, and every wait done in poll() so a stalled line costs no CPU.
#include "posix/serial_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include "pc/halt.h"
#include "pc/pc.h"
#include "posix/port_line.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"

namespace velk::platform {

line_state line;

// The line asks only whether so many milliseconds have passed, and is asked
// between every few bytes the door sends: the kernel's coarse clock, which
// moves every few milliseconds, answers that at a fraction of the cost.
int64_t line_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool line_gone() { return line.open && line.lost; }

namespace {

constexpr size_t input_limit = 65536;    // caller's bytes held before we stop reading
// Bytes waiting for the caller. A caller who does not take them is a caller
// who stalls (the stall limit), never a reason to hold more: at the bound we
// stop reading what would need an answer, and send no more. A block and
// what follows it fit below it, so the caller's keys are read while the
// door waits for a slow line.
constexpr size_t output_limit = 2 * line_block_size;
constexpr int64_t carrier_look_ms = 10;  // the line is looked at no more often than this
constexpr int64_t input_look_ms = 5;     // and read for keys no more often, unless after a wait
// A modem's carrier detect gives no event; a wait looks at it this often,
// so a dropped line is acted on within a tenth of a second.
constexpr int64_t modem_look_ms = 50;
// A drain that has no event to wait for looks at the queue again after
// pauses growing from the first to the longest while it does not empty.
constexpr unsigned drain_first_ms = 2, drain_longest_ms = 50;

void drop_output() {
    line.out.clear();
    line.out_head = 0;
}

void mark_lost() {
    line.lost = true;
    drop_output();
}

size_t input_held() { return line.in.size() - line.in_head; }
size_t output_held() { return line.out.size() - line.out_head; }

// Whether another read of the caller's bytes fits: the bytes themselves,
// and the telnet answers they may ask for.
bool room_for_input() { return input_held() < input_limit && output_held() < output_limit; }

void take_in(const uint8_t* buf, size_t n) {
    // What the door has taken is dropped now and then, so a caller who
    // never stops typing cannot make the buffer grow.
    if (line.in_head == line.in.size()) {
        line.in.clear();
        line.in_head = 0;
    } else if (line.in_head >= 4096) {
        line.in.erase(0, line.in_head);
        line.in_head = 0;
    }
    if (line.telnet) {
        // Answers to the caller's negotiation go out with the next block.
        telnet_decode(line.tn, buf, n, line.in, line.out);
    } else {
        line.in.append(reinterpret_cast<const char*>(buf), n);
    }
}

// Reads whatever the line holds, up to our limit. End of input or a read
// error means the caller is gone.
void pull_input() {
    while (!line.lost && room_for_input()) {
        uint8_t buf[4096];
        ssize_t n = read(line.in_fd, buf, sizeof buf);
        if (n > 0) {
            take_in(buf, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buf) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        mark_lost();
    }
}

bool modem_carrier() {
    int bits = 0;
    if (ioctl(line.in_fd, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) != 0;
}

bool hung_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0; }

// One look at the line: what it holds, whether its other side is still
// there, and for a modem the carrier detect line.
void look_at_line() {
    pull_input();
    if (line.lost) return;
    pollfd p[2] = {{line.in_fd, 0, 0}, {line.out_fd, 0, 0}};
    if (line.kind == line_kind::socket) p[0].events = POLLRDHUP;
    nfds_t n = line.out_fd == line.in_fd ? 1 : 2;
    if (poll(p, n, 0) > 0 && (hung_up(p[0].revents) || (n == 2 && hung_up(p[1].revents)))) {
        mark_lost();
        return;
    }
    if (line.kind == line_kind::tty && !modem_carrier()) mark_lost();
}

// The line took nothing: wait in poll for room, taking the caller's bytes
// meanwhile, until the line moves again, drops, or has stood still for the
// stall limit. False when the write should not go on now.
bool wait_for_room() {
    int64_t now = line_now_ms();
    if (line.stalled_ms < 0) line.stalled_ms = now;
    int64_t left = line.stalled_ms + line.stall_limit_ms - now;
    if (left <= 0) {
        mark_lost();
        return false;
    }
    // A signal from the BBS is acted on by the door, not after a long wait here.
    if (waits_cut_short()) return false;
    const bool input_fits = room_for_input();
    // The wake pipe last: a signal wakes the wait, and is acted on above.
    pollfd p[3] = {{line.out_fd, POLLOUT, 0}, {line.in_fd, 0, 0}, {signal_wake_fd(), POLLIN, 0}};
    nfds_t n = 2;
    if (line.in_fd == line.out_fd) {
        n = 1;
        if (input_fits) p[0].events |= POLLIN;
    } else if (input_fits) {
        p[1].events = POLLIN;
    }
    if (line.kind == line_kind::socket) p[n - 1].events |= POLLRDHUP;
    if (p[2].fd >= 0) p[n++] = p[2];
    if (line.kind == line_kind::tty) left = std::min(left, modem_look_ms);
    int r = poll(p, n, static_cast<int>(left));
    if (r < 0) return errno == EINTR;
    if (p[2].fd >= 0 && p[n - 1].revents) drain_wake_pipe();
    short in_events = line.in_fd == line.out_fd ? p[0].revents : p[1].revents;
    if ((in_events & (POLLIN | POLLHUP)) && input_fits) pull_input();
    if (line.lost) return false;
    if (hung_up(p[0].revents) || (line.in_fd != line.out_fd && hung_up(p[1].revents))) {
        mark_lost();
        return false;
    }
    if (line.kind == line_kind::tty && !modem_carrier()) {
        mark_lost();
        return false;
    }
    // This wait looked at all a look at the line does: the next questions
    // of the door need not read the line again at once.
    line.carrier_seen_ms = line_now_ms();
    if (input_fits) line.input_looked_ms = line.carrier_seen_ms;
    return true;
}

ssize_t write_some(const char* data, size_t n) {
    if (line.kind == line_kind::socket) return send(line.out_fd, data, n, MSG_NOSIGNAL);
    return write(line.out_fd, data, n);
}

int line_queue() {
    int queued = 0;
    if (line.kind == line_kind::tty || line.kind == line_kind::pty) {
        if (ioctl(line.out_fd, TIOCOUTQ, &queued) != 0) queued = 0;
    } else if (line.kind == line_kind::socket && !line.unix_socket) {
        // On TCP the queue is what the caller's side has not acknowledged:
        // bytes its kernel took count as sent. A Unix socket's is what the
        // peer has not read yet, which a relaying BBS may not do until the
        // door has ended; its bytes are as far as TCP's once written.
        if (ioctl(line.out_fd, SIOCOUTQ, &queued) != 0) queued = 0;
    }
    return queued;
}

// A drain asks a TCP socket to say when the bytes it has not sent yet are
// gone; writes want the socket's own setting back, or each would be cut to
// what the kernel has sent.
void restore_notsent_lowat() {
    if (line.saved_notsent_lowat < 0) return;
    setsockopt(line.out_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &line.saved_notsent_lowat, sizeof(int));
    line.saved_notsent_lowat = -1;
}

// True when POLLOUT on the line now means its queue has moved: a line with
// no room (room comes as the caller takes bytes), or a TCP socket with bytes
// still to send, asked to say when they are gone.
bool queue_move_has_event() {
    pollfd p{line.out_fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 0) return true;
    int unsent = 0;
    if (line.kind != line_kind::socket || ioctl(line.out_fd, SIOCOUTQNSD, &unsent) != 0 || unsent <= 0) return false;
    if (line.saved_notsent_lowat >= 0) return true;
    int saved = 0, one = 1;
    socklen_t len = sizeof saved;
    if (getsockopt(line.out_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &saved, &len) != 0 ||
        setsockopt(line.out_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &one, sizeof one) != 0)
        return false;
    line.saved_notsent_lowat = saved;
    return true;
}

// Milliseconds a serial line takes for the bytes in its queue, at ten bits
// a byte; 0 when its speed is unknown.
int64_t serial_queue_ms(int64_t queued) {
    termios t{};
    if (tcgetattr(line.out_fd, &t) != 0) return 0;
    static constexpr struct {
        speed_t code;
        int64_t bps;
    } speeds[] = {{B300, 300},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                  {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
                  {B460800, 460800}, {B921600, 921600}};
    const speed_t code = cfgetospeed(&t);
    for (const auto& s : speeds)
        if (s.code == code) return queued * 10 * 1000 / s.bps + 1;
    return 0;
}

// Gives the line back as the BBS left it: terminal settings and flags.
void restore_line_settings() {
    restore_notsent_lowat();
    if (line.in_fd >= 0) {
        if (line.termios_saved) tcsetattr(line.in_fd, TCSANOW, &line.saved_termios);
        if (line.saved_in_flags >= 0) fcntl(line.in_fd, F_SETFL, line.saved_in_flags);
    }
    if (line.out_fd >= 0 && line.out_fd != line.in_fd && line.saved_out_flags >= 0)
        fcntl(line.out_fd, F_SETFL, line.saved_out_flags);
    line.termios_saved = false;
    line.saved_in_flags = line.saved_out_flags = -1;
}

// Hangs up a line that has no DTR of its own: our own descriptor is closed;
// the BBS's are replaced by /dev/null, so standard files keep their numbers
// (or closed, when /dev/null will not open).
void detach_line() {
    restore_line_settings();
    if (line.owned.valid()) {
        line.owned.reset();
        line.in_fd = line.out_fd = -1;
        return;
    }
    const unique_fd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
    for (int fd : {line.in_fd, line.out_fd}) {
        if (fd < 0) continue;
        if (null_fd.valid()) {
            dup2(null_fd.get(), fd);
        } else {
            close(fd);
        }
        if (line.in_fd == line.out_fd) break;
    }
}

// ---- the slots ----

bool serial_open(int port, const line_choice& chosen, int64_t stall_limit_ms, std::string& why) {
    if (line.open) return true;
    const port_choice line_of_port = port_line(port, chosen);
    if (line_of_port.line.empty()) {
        why = "COM0: the drop files name no COM port for a caller they say is remote (--link names the caller's line)";
        return false;
    }
    line.stall_limit_ms = stall_limit_ms;
    if (open_line_from_setting(line_of_port.line, why)) return true;
    why = "COM" + std::to_string(port + 1) + " (" + line_of_port.named_by + "=" + line_of_port.line + "): " + why;
    return false;
}

// A line that took part of a write is full: it is waited on before it is
// written to again, not asked again only to answer EAGAIN. What it took is
// passed over, and the rest moved to the front once, when the write ends.
// The write ends once no more than keep bytes are held: those wait for the
// next.
void write_queued(size_t keep = 0) {
    if (line.open && !line.lost && output_held() > keep) restore_notsent_lowat();
    while (line.open && !line.lost && output_held() > keep) {
        if (std::exchange(line.full, false) && !wait_for_room()) break;
        const size_t want = output_held();
        ssize_t n = write_some(line.out.data() + line.out_head, want);
        if (n > 0) {
            line.out_head += static_cast<size_t>(n);
            line.stalled_ms = -1;
            line.queue_low = -1;  // the queue grew: a drain's stall starts again
            line.full = static_cast<size_t>(n) < want;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            line.full = true;
        } else {
            mark_lost();
        }
    }
    line.out.erase(0, line.out_head);
    line.out_head = 0;
}

// What a write left queued (it stopped early for a signal) is tried again
// once another block has gathered, never for every byte.
void serial_flush() {
    write_queued();
    line.flush_at = line.out.size() + line_block_size;
}

// A block gathered: what a full line has not taken of it once it took a
// step's worth waits for the next step (line_step_size).
void send_block() {
    write_queued(line_block_size - line_step_size);
    line.flush_at = line.out.size() + (line.out.empty() ? line_block_size : line_step_size);
}

void serial_close() {
    if (!line.open) return;
    serial_flush();
    restore_line_settings();
    line = line_state{};  // and with it goes the descriptor we opened
}

bool serial_carrier() {
    if (!line.open || line.lost) return false;
    int64_t now = line_now_ms();
    if (now - line.carrier_seen_ms >= carrier_look_ms) {
        line.carrier_seen_ms = now;
        look_at_line();
    }
    return !line.lost;
}

// Asked between every few bytes sent: the line is read every few
// milliseconds at most, or at once after a wait for input began (poll may
// have woken for it), so a screenful does not cost a failed read per question.
bool serial_char_ready() {
    if (!line.open) return false;
    if (input_held() == 0 && !line.lost) {
        const int64_t now = line_now_ms();
        if (line.read_due || now - line.input_looked_ms >= input_look_ms) {
            line.read_due = false;
            line.input_looked_ms = now;
            pull_input();
        }
    }
    return input_held() > 0;
}

int serial_receive() {
    if (!serial_char_ready()) return -1;
    return static_cast<uint8_t>(line.in[line.in_head++]);
}

bool serial_wait_input(unsigned max_ms) {
    serial_flush();
    const int64_t until = line_now_ms() + max_ms;
    for (;;) {
        line.read_due = true;
        if (serial_char_ready()) return true;
        if (!line.open || line.lost || waits_cut_short()) return false;
        int64_t left = until - line_now_ms();
        if (left <= 0) return false;
        if (line.kind == line_kind::tty) left = std::min(left, modem_look_ms);
        pollfd p[2] = {{line.in_fd, 0, 0}, {signal_wake_fd(), POLLIN, 0}};
        if (room_for_input()) p[0].events = POLLIN;
        if (line.kind == line_kind::socket) p[0].events |= POLLRDHUP;
        const nfds_t n = p[1].fd >= 0 ? 2 : 1;
        if (poll(p, n, static_cast<int>(left)) < 0 && errno != EINTR) return false;
        if (n == 2 && p[1].revents) drain_wake_pipe();
        if (hung_up(p[0].revents)) {
            // The caller's last bytes still count; the line is gone after them.
            pull_input();
            if (input_held() > 0) return true;
            mark_lost();
            return false;
        }
        if (line.kind == line_kind::tty && !modem_carrier()) mark_lost();
    }
}

void serial_send(const uint8_t* bytes, size_t n) {
    if (!line.open || line.lost) return;
    // Only a write cut short by a termination signal leaves this much
    // behind; the call is ending, and what does not fit is not kept.
    if (line.out.size() >= output_limit) return;
    if (line.telnet) {
        telnet_encode(bytes, n, line.out);
    } else {
        line.out.append(reinterpret_cast<const char*>(bytes), n);
    }
    if (line.out.size() >= line.flush_at) send_block();
}

// Empty when nothing waits with us nor in the line's own queue. A queue that
// does not shrink for the stall limit while someone keeps asking means the
// caller's side stopped taking bytes: the caller counts as gone.
bool serial_output_empty() {
    if (!line.open || line.lost) return true;
    if (!line.out.empty()) return false;
    int64_t queued = line_queue();
    if (queued <= 0) {
        line.queue_low = -1;
        return true;
    }
    int64_t now = line_now_ms();
    if (line.queue_low < 0 || queued < line.queue_low) {
        line.queue_low = queued;
        line.queue_stalled_ms = now;
        line.drain_look_ms = drain_first_ms;
    }
    if (now - line.queue_stalled_ms >= line.stall_limit_ms) {
        mark_lost();
        return true;
    }
    return false;
}

// What a drain waits on, asked after output_empty said no. A full line, or
// a TCP socket whose unsent part is gone, gives an event, so a caller whose
// window is shut costs no wake-ups until the stall limit; the bytes in
// flight after that, and a line that tells nothing, are looked at again
// after growing pauses; a serial line empties at its speed, its carrier
// looked at meanwhile. A pty or pipe reports no queue at all.
int serial_drain_event(unsigned& look_ms) {
    if (!line.open || line.lost) return -1;
    const auto sooner = [&look_ms](int64_t ms) {
        look_ms = static_cast<unsigned>(std::min<int64_t>(look_ms, std::max<int64_t>(ms, 1)));
    };
    if (line.queue_low >= 0) sooner(line.queue_stalled_ms + line.stall_limit_ms - line_now_ms());
    if (line.kind == line_kind::tty) {
        const int64_t at_speed = serial_queue_ms(line_queue());
        sooner(std::min(at_speed > 0 ? at_speed : int64_t{drain_longest_ms}, modem_look_ms));
        return -1;
    }
    if (queue_move_has_event()) return line.out_fd;
    const unsigned pause = std::max(line.drain_look_ms, drain_first_ms);
    sooner(pause);
    line.drain_look_ms = std::min(pause * 2, drain_longest_ms);
    return -1;
}

void serial_purge_output() {
    if (!line.open) return;
    drop_output();
    // Only a real serial line has a transmit queue we can see and empty. A
    // pty reports its queue as empty while the other side has yet to read
    // it, so flushing there would drop bytes already counted as sent.
    if (line.kind == line_kind::tty) tcflush(line.out_fd, TCOFLUSH);
}

void serial_set_break(bool on) {
    if (!line.open || line.lost) return;
    if (line.telnet) {
        if (on) {
            line.out += static_cast<char>(telnet::IAC);
            line.out += static_cast<char>(telnet::BRK);
            serial_flush();
        }
    } else if (line.kind == line_kind::tty || line.kind == line_kind::pty) {
        ioctl(line.out_fd, on ? TIOCSBRK : TIOCCBRK);
    }
}

void serial_set_dtr(bool on) {
    if (!line.open) return;
    if (line.kind == line_kind::tty) {
        int bits = TIOCM_DTR;
        ioctl(line.in_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    }
    if (on) return;
    // Lowering DTR hangs up: whatever the line is, the caller is gone after it.
    drop_output();
    if (line.kind == line_kind::socket) {
        shutdown(line.out_fd, SHUT_RDWR);
    } else if (line.kind != line_kind::tty) {
        detach_line();
    }
    mark_lost();
}

int serial_wait_fd() {
    if (!line.open || line.lost || !room_for_input()) return -1;
    line.read_due = true;
    return line.in_fd;
}

bool serial_hangup_is_caller() { return line.open && (line.is_stdio || line.is_ctty); }

}  // namespace

void use_posix_serial() {
    serial_slots& s = pc.serial;
    s.open = serial_open;
    s.close = serial_close;
    s.carrier = serial_carrier;
    s.char_ready = serial_char_ready;
    s.receive = serial_receive;
    s.wait_input = serial_wait_input;
    s.send = serial_send;
    s.flush = serial_flush;
    s.output_empty = serial_output_empty;
    s.purge_output = serial_purge_output;
    s.set_break = serial_set_break;
    s.set_dtr = serial_set_dtr;
    s.wait_fd = serial_wait_fd;
    s.drain_event = serial_drain_event;
    s.hangup_is_caller = serial_hangup_is_caller;
}

bool line_start(int in_fd, int out_fd, line_kind kind, unique_fd owned, bool telnet) {
    // A sysop terminal that is this very line is let go first, with its mode
    // given back, so the caller's keys are never read as the sysop's and the
    // line's settings are saved as the BBS left them.
    caller_line_uses(in_fd);
    if (out_fd != in_fd) caller_line_uses(out_fd);
    // The stall limit the opening call gave holds from the first byte on
    // (the telnet offers below).
    const int64_t stall_limit_ms = line.stall_limit_ms;
    line = line_state{};
    line.stall_limit_ms = stall_limit_ms;
    line.in_fd = in_fd;
    line.out_fd = out_fd;
    line.kind = kind;
    line.telnet = telnet;
    sockaddr_storage self{};
    socklen_t self_len = sizeof self;
    line.unix_socket = kind == line_kind::socket &&
                       getsockname(out_fd, reinterpret_cast<sockaddr*>(&self), &self_len) == 0 &&
                       self.ss_family == AF_UNIX;
    line.saved_in_flags = fcntl(in_fd, F_GETFL);
    if (line.saved_in_flags < 0) return false;
    fcntl(in_fd, F_SETFL, line.saved_in_flags | O_NONBLOCK);
    if (out_fd != in_fd) {
        line.saved_out_flags = fcntl(out_fd, F_GETFL);
        if (line.saved_out_flags < 0) {
            fcntl(in_fd, F_SETFL, line.saved_in_flags);
            return false;
        }
        fcntl(out_fd, F_SETFL, line.saved_out_flags | O_NONBLOCK);
    }
    if ((kind == line_kind::tty || kind == line_kind::pty) && tcgetattr(in_fd, &line.saved_termios) == 0) {
        // Raw bytes both ways; speed, parity and flow control stay as the BBS set them.
        termios t = line.saved_termios;
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag |= CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(in_fd, TCSANOW, &t);
        line.termios_saved = true;
        line.is_ctty = is_controlling_terminal(in_fd);
    }
    // A caller who goes away must end the call through the carrier, not kill
    // the door with SIGPIPE before the record is written back.
    std::signal(SIGPIPE, SIG_IGN);
    line.owned = std::move(owned);
    line.open = true;
    if (telnet) {
        telnet_start(line.tn, line.out);
        serial_flush();
    }
    return true;
}

}  // namespace velk::platform
