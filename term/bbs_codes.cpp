/*
 * Turns the control codes found in text into what they stand for: values from the session record,
 * prompts, dates and figures from the message-base files. control_text picks one of two letter
 * tables by the lead byte, and its act flag decides whether codes with an effect carry it out or
 * only yield their empty text. measure_control relies on that to learn a code's length without
 * hanging up or erasing anything. Pauses, the bell and colour changes have entry points of their
 * own, and output already buffered is flushed before a pause, bell or hang-up.
 */
#include "term/bbs_codes.h"

#include <string_view>

#include "common/text.h"
#include "bbs/date_format.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "link/link.h"
#include "posix/dosfile.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "term/control_codes.h"
#include "term/key_slots.h"
#include "term/screen_ops.h"
#include "term/sending.h"
#include "term/terminal.h"

namespace velk::term {

namespace {


std::string number(int32_t n) { return common::int_to_text(n); }

std::string on_off(bool set) { return bbs::get_prompt(set ? 117 : 118); }

std::string date(const bbs::ptext<8>& d) { return bbs::format_date(d.str(), 0); }

std::string msg_base_file(std::string_view name) {
    return common::add_backslash(bbs::config().c.MsgBasePath.str()) + std::string(name);
}

// The three words of the message-base information file; 0 when it cannot
// be read.
uint16_t msg_info_word(int index) {
    // index must be 0 to 2. A file that cannot be opened or is shorter than 6 bytes gives 0, while
    // a failing size or read goes to run_error.
    platform::dos_file f;
    if (platform::dos_open(f, msg_base_file("MsgInfo.Bbs"), platform::open_read | platform::share_deny_write) !=
        platform::io_ok)
        return 0;
    uint8_t rec[6];
    size_t got = 0;
    int64_t size = 0;
    int rc = platform::dos_size(f, size);
    if (rc == platform::io_ok && size >= 6) rc = platform::dos_read(f, rec, sizeof rec, got);
    if (rc != platform::io_ok) platform::run_error(rc);
    if (size < 6 || got < 6) return 0;
    // Words are stored low byte first: bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(rec[index * 2] | (rec[index * 2 + 1] << 8));
}

// Works from the file size alone and reads no record. The division drops an incomplete tail: 400
// bytes count as 2.
int32_t user_records() {
    platform::dos_file f;
    if (platform::dos_open(f, msg_base_file("Users.Bbs"), platform::open_read | platform::share_deny_write) !=
        platform::io_ok)
        return 0;
    int64_t size = 0;
    const int rc = platform::dos_size(f, size);
    if (rc != platform::io_ok) platform::run_error(rc);
    return static_cast<int32_t>(size / 158);
}

std::string weekday() {
    int y = 0, m = 0, d = 0, dow = 0;
    platform::pc.get_date(y, m, d, dow);
    // The day names are consecutive prompts, so day 3 is prompt 254.
    return bbs::get_prompt(static_cast<uint16_t>(251 + dow));
}

// Letters match in either case and an unknown one gives empty text. C, D, E and H open a file on
// every call, measuring included.
std::string k_text(uint8_t c, bool act) {
    const bbs::exitinfo_image& e = bbs::session().d;
    switch (common::upper_char(c)) {
    case '1': return number(e.K1Value);
    case '2': return number(e.K2Value);
    case 'A': return number(e.TotalCalls);
    case 'B': return e.LastCaller.str();
    case 'C': return number(msg_info_word(2));
    case 'D': return number(msg_info_word(0));
    case 'E': return number(msg_info_word(1));
    case 'F': return number(e.KFCount);
    case 'G': return weekday();
    case 'H': return number(user_records());
    case 'I': return common::time_text(false, false);
    case 'J': return bbs::format_date(common::today_text(), 0);
    case 'M': return number(e.TimeUsedToday);
    case 'N': return "00";
    case 'O': return number(e.TimeLeft);
    case 'P': return "00";
    case 'R': return number(e.Baud);
    case 'S': return weekday().substr(0, 3);
    case 'V': return e.EventTime.str();
    case 'W': return number(bbs::session().NodeNumber);
    case 'X':
        // The carrier loss that follows ends the call.
        if (act && !terminal().local) {
            // Flushed before the line is dropped, since buffered text could not reach the caller
            // afterwards. A local session has no line to drop.
            send_flush();
            link::link_set_dtr(false);
        }
        return {};
    case '\\':
        if (act) term_clear_eol();
        return {};
    default: return {};
    }
}

// Without a space, find returns npos and substr keeps the whole string.
std::string first_word(const std::string& s) { return s.substr(0, s.find(' ')); }

// No code here has an effect, so unlike k_text it needs no act flag.
std::string f_text(uint8_t c) {
    const bbs::exitinfo_image& e = bbs::session().d;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    switch (c) {
    case 'A': return e.UserName.str();
    case 'B': return e.Location.str();
    // One star per character: the length shows, the password does not.
    case 'C': return std::string(e.Password.size(), '*');
    case 'D': return e.DataPhone.str();
    case 'E': return e.VoicePhone.str();
    case 'F': return date(e.LastDate);
    case 'G': return e.LastTime.str();
    case 'H': return common::flag_string(e.FlagsA);
    case 'I': return common::flag_string(e.FlagsB);
    case 'J': return common::flag_string(e.FlagsC);
    case 'K': return common::flag_string(e.FlagsD);
    case 'L': return number(e.NetmailCredit);
    case 'M': return number(e.MsgsPosted);
    case 'N': return number(e.HighRead);
    case 'O': return number(e.SecurityLevel);
    case 'P': return number(e.TimesCalled);
    case 'Q': return number(e.UploadFiles);
    case 'R': return number(e.UploadKB);
    case 'S': return number(e.DownloadFiles);
    case 'T': return number(e.DownloadKB);
    case 'U': return number(e.TimeUsedToday);
    case 'V': return number(e.ScreenLength);
    case 'W': return first_word(e.UserName.str());
    // Any bit left by the mask converts to true, so on_off can take the masked value as it is.
    case 'X': return on_off(e.Attribute & 0x08);
    case 'Y': return on_off(e.Attribute & 0x04);
    case 'Z': return on_off(e.Attribute & 0x02);
    case '[': return number(e.SpeedLimit);
    case '\\': return bbs::language_name();
    case ']': return e.Comment.str();
    case '0': return on_off(e.Attribute & 0x40);
    case '1': return on_off(e.Attribute & 0x80);
    case '2': return on_off(e.Attribute2 & 0x01);
    case '3': return e.Handle.str();
    case '4': return date(e.FirstCallDate);
    case '5': return date(e.BirthDate);
    case '6': return date(e.F6Date);
    case '8': return on_off(e.Attribute2 & 0x02);
    case ';': return on_off(e.Attribute2 & 0x04);
    case '<': return bbs::get_prompt(static_cast<uint16_t>(476 + e.DateFormat));
    case '=': return on_off(!e.OtherName.empty());
    case '>': return e.OtherName.empty() ? bbs::get_prompt(489) : e.OtherName.str();
    // Counts plus one in 32 bits: a count of 65535 divides by 65536.
    case '?': return number(static_cast<int32_t>(uint32_t{e.DownloadFiles} / (uint32_t{e.UploadFiles} + 1)));
    // The added one avoids dividing by zero for a caller who never uploaded: 300 KB down gives 300
    // with 0 up and 3 with 99 up. Fractions are dropped.
    case '@': return number(static_cast<int32_t>(uint32_t{e.DownloadKB} / (uint32_t{e.UploadKB} + 1)));
    default: return {};
    }
}


}  // namespace

// Any lead other than ctl_k is looked up in the f_text table, so callers must pass only real lead
// bytes.
std::string control_text(uint8_t lead, uint8_t letter, bool act) {
    return lead == ctl_k ? k_text(letter, act) : f_text(letter);
}

std::string prompt_text(std::string_view digits) {
    return bbs::get_prompt(static_cast<uint16_t>(common::text_to_int(digits)));
}

// The attribute is stored before the sync, which is given no colour of its own.
void set_code_colour(uint8_t attr) {
    set_current_attribute(attr);
    term_sync_attribute();
}

// A byte other than 1, 7 and 23 still causes the flush but nothing more.
void run_control_action(uint8_t b) {
    send_flush();  // what was sent before the action comes first
    switch (b) {
    case 1: keys_above().get_from("\r"); break;  // the caller must see what waits for Enter
    // Goes straight to the link, past the send buffer, so without the flush it could overtake
    // earlier text.
    case 7: link::link_send_char(7); break;
    case 23: keys_above().delay(1000); break;
    default: break;
    }
}

// p must point at the lead byte. used receives the bytes the code takes up and the result is the
// length of its text. A code cut off by the end of the input uses up all that is left and counts
// as 0.
size_t measure_control(const uint8_t* p, size_t n, size_t& used) {
    if (n < 2) {
        used = n;
        return 0;
    }
    if (p[0] == ctl_k && p[1] == '[') {
        // This code takes two more bytes after the bracket and adds no text.
        used = n < 4 ? n : 4;
        return 0;
    }
    if (p[0] == ctl_k && p[1] == ']') {
        if (n < 5) {
            used = n;
            return 0;
        }
        // Lead, bracket and three digits: a code ending in 065 has the length of prompt 65, looked
        // up through prompt_text.
        used = 5;
        char digits[3];
        for (int i = 0; i < 3; ++i) digits[i] = static_cast<char>(common::upper_char(p[2 + i]));
        return prompt_text(std::string_view(digits, 3)).size();
    }
    used = 2;
    // act is false because measuring must not drop the line or clear the row.
    return control_text(p[0], p[1], false).size();
}

}  // namespace velk::term
