// <velk/door.h>: the Velk door kit for doors written in C++ (C and other
// languages: <velk/door_c.h>, the same calls with an opaque handle).
//
// A door is a program the BBS starts while a caller is on line. The kit
// takes the call over from the drop file the BBS left (EXITINFO.BBS,
// DOOR32.SYS, DOOR.SYS or DORINFOn.DEF), opens the caller's line (a serial
// device, a telnet socket, standard input and output), shows the call on the
// sysop's terminal and on velk-sysop consoles, supervises the caller's time,
// inactivity and carrier, and hands the caller's record back to the BBS on
// every way out. A whole door:
//
//     #include <velk/door.h>
//     int main(int argc, char** argv) {
//         return velk::kit::run(argc, argv, {.name = "Hello", .version = "1.0"},
//                               [](const velk::kit::options_given&) {
//             velk::kit::print_line("`f14:Hello, " + velk::kit::caller().name + "!");
//             velk::kit::pause();
//         });
//     }
//
// Rules every call keeps:
// - The calls act on the call being served: the one run() serves, or the
//   velk::kit::call a program keeps itself. There is one call at a time.
// - Any call that waits (for a key, a line, a pause, the sysop) keeps the
//   call supervised: the minutes, inactivity, the carrier and the BBS's
//   signals. When the call ends there (time up, the caller gone, the sysop's
//   ALT-Q, a SIGTERM), the call does not return: the kit unwinds to run(),
//   which writes the record back and returns the exit code. Catch (...)
//   blocks in a door must rethrow what they do not know.
// - Texts are the PC's own bytes (code page 437); the kit converts to UTF-8
//   for a caller whose terminal takes it and converts such a caller's keys
//   back, and draws the sysop's screen in UTF-8.
// - Display codes, in any text printed: `fN: foreground (0-15, 16-31
//   blinking), `bN: background (0-7), `c: centre this line, `aN: the
//   attribute N, and the BBS's own ^F and ^K codes (the caller's name, the
//   time left, a language prompt ...). A backquote shows as two: ``. Text the
//   caller typed goes through literal() before it is printed, so it shows as
//   typed and runs no code.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <velk/version.h>

namespace velk::kit {

// The library's version, as VELK_KIT_VERSION_STRING and VELK_KIT_VERSION
// give the headers'.
const char* version();
int version_number();

// ---- The call

// Every record of one call: the caller's, the line's, the screens', the
// supervision's. run() makes one when none is served; a program that wants
// the call to outlive run() (or to hold records of its own beside the kit's,
// by deriving from it) makes one first and keeps it until run() returns.
class call {
public:
    call();
    ~call();
    call(const call&) = delete;
    call& operator=(const call&) = delete;

private:
    struct records;
    std::unique_ptr<records> records_;
};

// An option of the door's own, beside the kit's (--link, --node, --drives,
// --sysop-tty, --utf8, --help, --version).
struct option {
    std::string name{};        // as typed: "--board"
    bool takes_value = false;  // "--board NAME" or "--board=NAME"
    std::string help{};        // its line in --help, after the name
};

struct door_info {
    std::string name{};        // "Wall": the log's lines and --version
    std::string version{};     // "1.2"
    // What the BBS's activity file and the consoles' list say while the
    // caller is in the door; empty: "User is in NAME".
    std::string activity{};
    // The program as it is typed, for --help and the messages; empty: the
    // base name of argv[0].
    std::string command{};
    std::string about{};       // --help's lines under the usage line, each ending in "\n"
    std::string notes{};       // --help's lines after the options
    std::vector<option> options{};
};

// The door's own options the caller of the program gave, in their order,
// each with its value ("" for one that takes none).
using options_given = std::vector<std::pair<std::string, std::string>>;

// The whole door: reads the command line (a mistake: said on standard error
// and in the log, exit code 2; --help and --version: printed, 0), sets up
// the machine (signals, the sysop's terminal, the caller's line), starts the
// call (start() below), runs body, and ends the call with the exit procedure
// (the record written back) however body is left. Returns the exit code for
// main() to return: 0 when the call ended, also when the door could not
// start (the reason is on standard error and in the BBS log), the error
// number after a run-time error.
int run(int argc, char** argv, const door_info& door, const std::function<void(const options_given&)>& body);

// The start-up run() does before body, on a machine already set up: the
// BBS's configuration, the drop file, the language file, the line, the
// status bar, the default hot keys, the activity text, the node's console.
// A second call does nothing.
void start(const door_info& door);

// Ends the call now, with this exit code; never returns. The record goes
// back to the BBS.
[[noreturn]] void end(int code = 0);

// ---- Output

// Text with display codes and the BBS's codes; print_line adds CR LF.
void print(std::string_view text);
void print_line(std::string_view text);
// printf's format over print(); the result is a display text like any other.
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text shown as it stands: backquotes doubled, control bytes (ESC, the
// BBS's ^F and ^K codes) shown as '?'.
std::string literal(std::string_view text);

// A stream over print(): velk::kit::out() << "`f10:" << score << "\r\n";
// its text goes out at each flush, at std::endl and before any wait.
class stream {
public:
    stream& operator<<(std::string_view s);
    stream& operator<<(const char* s) { return *this << std::string_view(s); }
    stream& operator<<(const std::string& s) { return *this << std::string_view(s); }
    stream& operator<<(char c) { return *this << std::string_view(&c, 1); }
    stream& operator<<(long long n);
    stream& operator<<(int n) { return *this << static_cast<long long>(n); }
    stream& operator<<(unsigned n) { return *this << static_cast<long long>(n); }
    stream& operator<<(long n) { return *this << static_cast<long long>(n); }
};
stream& out();

// The PC's sixteen colours.
enum colour : int {
    black, blue, green, cyan, red, magenta, brown, light_grey,
    dark_grey, light_blue, light_green, light_cyan, light_red, light_magenta, yellow, white,
};
// Foreground 0-15 (16-31 blinking), background 0-7; -1 keeps either.
void set_colour(int foreground, int background = -1);
// Column 1-80, row 1-25 (the status bar's two rows, when it is shown, are
// the sysop's).
void move_to(int column, int row);
int column();
int row();
void clear_screen();          // also shows messages left for this node
void clear_line();            // to the end of the line

// Shows the display file NAME.AVT, NAME.ANS or NAME.ASC (the first the
// caller's emulation takes), looked for in the caller's language's text
// folder, the door's directory, the current directory and the BBS's text
// files, in that order. A key of stop_keys, typed while it shows, stops it; with pause
// the caller is asked to go on after each screenful. Returns:
constexpr int file_shown = 0;      // shown to the end
constexpr int file_missing = -1;   // no form of the file found
constexpr int file_declined = -2;  // the caller answered "no" at a pause
// or the key (> 0) that stopped it.
int show_file(std::string_view name, std::string_view stop_keys = {}, bool pause = false);

// Prompt number n of the caller's language file ("" when it has none).
std::string prompt(int n);

// ---- Input

// Keys are 1-255 for the PC's characters and key_extended + scan code for
// the sysop's function, ALT and cursor keys (and the caller's cursor keys).
constexpr int key_extended = 256;
constexpr int key_enter = 13, key_escape = 27, key_backspace = 8;
constexpr int key_f(int n) { return key_extended + 58 + n; }  // F1 to F10
constexpr int key_up = key_extended + 72, key_down = key_extended + 80, key_left = key_extended + 75,
              key_right = key_extended + 77, key_home = key_extended + 71, key_end = key_extended + 79,
              key_page_up = key_extended + 73, key_page_down = key_extended + 81;
// ALT and a letter ('A' to 'Z'); 0 for anything else.
int key_alt(char letter);

// The next key from either keyboard (the sysop's first); with allowed,
// only one of those characters, the others are passed over.
int get_key(std::string_view allowed = {});
// Waits, supervised, until a key is there, and leaves it to be read.
void wait_for_key();
// The next get_key() gives k again.
void put_back_key(int k);
// A line of at most max_length characters (no more than 126), echoed as
// typed (masked: as '*'); with allowed, only those characters are taken.
// Backspace takes one back; Enter ends it.
std::string input_line(std::size_t max_length = 126, std::string_view allowed = {}, bool masked = false);
// Y or N (either case), or Enter for the default; echoes "Yes" or "No".
bool yes_no(bool default_yes = true);
// "Press Enter to go on", waits for Enter and takes the line back.
void pause();
// A supervised wait: keys wait in the type-ahead meanwhile.
void wait(int milliseconds);

// ---- The caller

enum class emulation { plain, ansi, avatar };
struct caller_info {
    std::string name;
    std::string handle;        // the alias; empty when the BBS gave none
    std::string location;
    int security = 0;
    int minutes_left = 0;
    emulation terminal = emulation::plain;
    bool utf8 = false;         // the caller's terminal takes UTF-8
    int screen_rows = 24;      // the caller's page length
    bool local = false;        // the sysop at the keyboard, no caller on a line
};
caller_info caller();
// Minutes for the rest of the call: added (n > 0) or taken (n < 0). What is
// left goes back to the BBS; at 0 the call ends with the BBS's message.
void add_minutes(int n);
// A new security level (0-65000) with the BBS's limits for it; written back.
void set_security(int level);

// ---- The sysop's side

// The sysop's key (key_f(8), key_f(9), key_alt('X') ...) runs action, with
// hot keys off and no stop keys, wherever the door waits or prints. F1-F7
// and F10 are the status bar's; the default ALT keys (C G H L N O Q S, Up,
// Down) may be taken over. An empty action frees the key.
void hot_key(int key, std::function<void()> action);
// The status bar's page of the door's own, shown on F8: two lines of at
// most 80 characters.
void status_page(std::string_view first, std::string_view second);
// Text on the sysop's screen alone (before a page, say): the caller's view
// is kept and comes back when the page ends.
void show_to_sysop(std::string_view line);
// Pages the sysop with the tune file, the reason shown in the consoles'
// list. Returns the key the sysop answered with (one of sysop_keys), one of
// caller_keys when the caller gave up, or 0 when nobody answered in the
// BBS's page time.
int page_sysop(std::string_view reason, std::string_view sysop_keys = "CcAa\x1b",
               std::string_view caller_keys = " ", std::string_view tune_file = "page.ra");
// A chat between the sysop and the caller, as ALT-C starts it.
void chat();
// What the activity file and the consoles say the caller is doing.
void set_activity(std::string_view text);
// A line in the BBS's log.
void log(std::string_view line);

// A failure the sysop must hear of: the BBS log and standard error.
void report(std::string_view text);

// ---- The machine

// Total and free bytes of DOS drive n (3 = C:), as the drive letters are
// mapped (--drives, VELK_DRIVES); -1 when the drive is not there.
long long disk_total(int drive);
long long disk_free(int drive);
// A short plain pause for an animation: unlike wait(), nothing is
// supervised meanwhile (keys wait in the buffers, the minutes are charged
// at the next wait).
void sleep(int milliseconds);

// ---- Control files

// A control file of the door's own: "KEY = value" lines; ';' starts a
// comment, blanks around keys and values go, keys are taken in upper case.
// The file closes when the ctl_file goes.
struct ctl_file {
    ctl_file();
    ~ctl_file();
    ctl_file(const ctl_file&) = delete;
    ctl_file& operator=(const ctl_file&) = delete;
    struct text;
    std::unique_ptr<text> file;
    std::string name;             // as it was opened, for the reports
    unsigned short lines_read = 0;
};
// 0, or the DOS I/O result (2: no such file, 5: access denied ...).
int ctl_open(ctl_file& f, const std::string& name);
// Reads lines until one holds a key and a value: false with key, value and
// its line number set; true when the file ended first. A malformed line
// (no '=', no key, no value) is reported to the sysop and the caller, and
// ends the call.
bool read_ctl_line(ctl_file& f, unsigned short& line_no, std::string& key, std::string& value);
// Why the last ctl_open failed, in the sysop's words.
std::string open_failure();

// ---- Nodes and shared files

int node();
// The BBS's system directory and the door's own (both end in "/").
std::string system_directory();
std::string program_directory();
// Leaves a message for a caller on another node; it shows at that door's
// next clear screen (the BBS's NODEn.RA). False when it cannot be written
// (the reason is logged).
bool send_to_node(int node, std::string_view text);
// Shows the messages left for this node now.
void show_node_messages();

// A lock on the door's shared files, held across nodes until it goes. The
// wait for another node's lock is supervised and ends after wait_seconds;
// held() says whether it was taken. name: 1-32 letters, digits, '-', '_'.
class node_lock {
public:
    explicit node_lock(std::string_view name, int wait_seconds = 30);
    ~node_lock();
    node_lock(const node_lock&) = delete;
    node_lock& operator=(const node_lock&) = delete;
    bool held() const;

private:
    struct file;
    std::unique_ptr<file> file_;
};

}  // namespace velk::kit
