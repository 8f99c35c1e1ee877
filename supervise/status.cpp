// The status bar: ten pages of caller details and help, drawn straight into
// the local screen memory and never sent to the caller. While a page shows,
// the local text window ends at row 23 so door output never runs over it.
#include "supervise/status.h"

#include <array>
#include <string_view>

#include "common/text.h"
#include "bbs/date_format.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "pc/pc.h"
#include "pc/screen.h"
#include "term/terminal.h"

namespace velk::supervise {

namespace {

constexpr int row_width = platform::screen_cols;
// The mark fills 12 cells, 56 to 67, between [AVT], which ends at 54, and [F9]=Help from 69.
// refresh_status writes the same mark at a literal 56, so the two must move together.
constexpr uint8_t wants_chat_col = 56;

// A status row as it is put together; every step is cut to the screen width.
struct row_text {
    std::string s;

    row_text& add(std::string_view t) {
        s += t;
        return cut(row_width);
    }
    // Works as a tab stop: after pad(69) the next add starts at column 69, counted from 0, unless
    // the row is already longer.
    row_text& pad(int width) {
        s = common::pad_right_spaces(s, width);
        return cut(row_width);
    }
    row_text& cut(size_t n) {
        if (s.size() > n) s.resize(n);
        return *this;
    }
};

std::string num(int32_t n) { return common::int_to_text(n); }
std::string date(const bbs::ptext<8>& d) { return bbs::format_date(d.str(), 4); }

const bbs::exitinfo_image& caller() { return bbs::session().d; }

void page_caller(row_text& a, row_text& b) {
    const auto& d = caller();
    a.add(d.UserName.str()).add(" from ").add(d.Location.str()).add(" at ").add(num(d.Baud));
    if (d.SpeedSuffixOn) a.add("/").add(bbs::config().c.SpeedSuffix.str());
    a.add(" bps");
    // Cutting one short of the next pad leaves a blank and fixes the column however long the name
    // and location are: [EMSI] fills 51 to 56 and the paging mark starts at 58.
    if (d.EmsiSession) a.cut(50).pad(51).add("[EMSI]");
    a.cut(57).pad(58).add("[PAGE ").add(paging_status() ? "ON" : "OFF").add("]");
    a.pad(69).add("[Line:").add(common::pad_left_spaces(num(bbs::session().NodeNumber), 2)).add("]");

    // Label, padded level and " Time: " take 10 + 5 + 7 cells, so the minutes start at column 22.
    // refresh_status rewrites them there without redrawing the page, so a width changed here must
    // change there too.
    b.add("Security: ").add(common::pad_right_spaces(num(d.SecurityLevel), 5));
    b.add(" Time: ").add(num(d.TimeLeft)).add(" mins ");
    if (d.SysopNext) b.pad(38).add("[SN]");
    if (term::terminal().ansi) b.pad(43).add("[ANSI]");
    if (term::terminal().avatar) b.pad(50).add("[AVT]");
    b.pad(69).add("[F9]=Help");
}

void page_phones(row_text& a, row_text& b) {
    const auto& d = caller();
    // A long number may run past column 22 but is cut at 29, so the text after it starts somewhere
    // between the two.
    a.add("Voice#: ").add(d.VoicePhone.str()).pad(22).cut(29);
    a.add("Last Call    : ").add(d.LastTime.str()).add(" on ").add(date(d.LastDate));
    a.add("  First Call : ").add(date(d.FirstCallDate));

    b.add("Data #: ").add(d.DataPhone.str()).pad(22).cut(29);
    b.add("Times Called : ").add(num(d.TimesCalled));
    b.pad(47).add("Age : ").add(num(age_in_years()));
    b.pad(58).add("Birthdate : ").add(date(d.BirthDate));
}

void page_transfers(row_text& a, row_text& b) {
    const auto& d = caller();
    a.add("UpLoads: ").add(num(d.UploadKB)).add("k, ").add(num(d.UploadFiles)).add(" files").pad(32);
    a.add("Downloads: ").add(num(d.DownloadKB)).add("k, ").add(num(d.DownloadFiles)).add(" files");

    b.add("Flags: (A):").add(common::flag_string(d.FlagsA)).add("  (B):").add(common::flag_string(d.FlagsB));
    b.add("  (C):").add(common::flag_string(d.FlagsC)).add("  (D):").add(common::flag_string(d.FlagsD));
}

void page_system(row_text& a, row_text& b) {
    const auto& d = caller();
    a.add("Last Caller: ").add(d.LastCaller.str()).add("    Total System Calls : ").add(num(d.TotalCalls));
    // refresh_status rewrites the clock at column 67 once a minute, so this column and its own
    // must agree.
    a.pad(67).add("[Time:").add(common::time_text(false, false)).add("]");

    if (d.EventStatus == 1)
        b.add("Next Event: ").add(d.EventTime.str()).add(", ").add("errlvl: ").add(num(d.EventErrorLevel));
    else
        b.add("Next Event: none, errlvl: 0");
    // Trimmed first, so a comment of nothing but spaces leaves out the label as well.
    const std::string comment = common::trim(d.Comment.str());
    if (!comment.empty()) b.add(", Com: ").add(comment);
}

void page_messages(row_text& a, row_text& b) {
    const auto& d = caller();
    const std::string language = bbs::language_name();
    a.add("Msgs posted    : ").add(num(d.MsgsPosted)).pad(29).add("Highread : ").add(num(d.HighRead));
    // Right-aligned to end at column 64: a name of 7 letters is padded to 58 and fills 58 to 64.
    a.pad(65 - static_cast<int>(language.size())).add(language);
    a.pad(67).add("Group : ").add(num(d.Group));

    b.add("Netmail credit : ").add(num(d.NetmailCredit)).pad(29).add("Handle   : ").add(d.Handle.str());
}

// Half the text goes left of column 40: 39 characters get 40 - 19 = 21 spaces.
void centred(row_text& r, std::string_view t) {
    r.add(common::char_string(' ', 40 - static_cast<int>(t.size() / 2))).add(t);
}

void page_about(row_text& a, row_text& b) {
    centred(a, "Velk partition door - sysop status line");
    centred(b, "F1-F7 caller details   F8 empty bar   F9 hot keys   F10 bar off");
}

void page_emsi(row_text& a, row_text& b) {
    const auto& d = caller();
    if (!d.EmsiSession) {
        a.add("No IEMSI session established.");
        return;
    }
    const std::string software = d.EmsiSoftware.str();
    a.add("Remote is using ").add(software);
    // The last word of the caller's program is its serial number.
    std::string serial;
    // Moves the last word from the row into serial, back to front: "Prog 1.0 AB12" leaves "Prog
    // 1.0 " and gives "AB12". A program name of one word stays in the row and the serial stays
    // empty.
    if (software.find(' ') != std::string::npos) {
        while (!a.s.empty() && a.s.back() != ' ') {
            serial.insert(serial.begin(), a.s.back());
            a.s.pop_back();
        }
    }
    const std::string extra = d.EmsiExtra.str();
    b.add("Serial number ").add(serial).pad(79 - static_cast<int>(extra.size())).add(extra);
}

void page_door(row_text& a, row_text& b) {
    const std::string* lines = status().door_page;
    a.add(lines[0].empty() ? "   " : lines[0]);
    b.add(lines[1].empty() ? "   " : lines[1]);
}

void page_help(row_text& a, row_text& b) {
    a.add("ALT: [C]hat [G]arbage [H]angup [L]ockOut [N]extOn [Q]uit to BBS");
    // 0x18 and 0x19 are the up and down arrows of the PC character set.
    b.add("     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats");
}

// Leaves both rows empty, so status_draw blanks the two lines when the bar goes off.
void page_off(row_text&, row_text&) {}

using page_builder = void (*)(row_text& a, row_text& b);
// Page n is entry n - 1. The order is fixed by the page numbers 1, 4 and 10 that status_draw and
// refresh_status test for.
constexpr std::array<page_builder, 10> pages{
    page_caller, page_phones, page_transfers, page_system, page_messages,
    page_about,  page_emsi,   page_door,      page_help,   page_off,
};

}  // namespace

uint8_t status_colours() {
    const auto& c = bbs::config().c;
    return static_cast<uint8_t>(c.StatusBack * 16 + c.StatusFore);
}

// Adding 128 sets the blink bit: background 4 and foreground 15 give 64 + 15 + 128 = 207.
uint8_t wants_chat_colours() {
    const auto& c = bbs::config().c;
    return static_cast<uint8_t>(c.WantChatBack * 16 + c.WantChatFore + 128);
}

// Builds both rows first, then writes them, adjusts the text window and records the page. The
// first test makes asking for the page already shown cost nothing; callers whose data changed pass
// n + 10 to get past it, as take_minutes does. 0 and numbers above 20 do nothing.
void status_draw(uint8_t n) {
    if (n == status().current_page) return;
    if (n > 10) n = static_cast<uint8_t>(n - 10);
    if (n == 0 || n > 10) return;

    row_text a, b;
    pages[n - 1](a, b);

    const uint8_t rows_attr = n < 10 ? status_colours() : 7;
    // With the bar off, take_minutes asks for 20, which becomes 10 here. The rows then belong to
    // the door's output and must not be blanked again.
    if (n != 10 || status().current_page != 10) {
        platform::write_at(0, 23, common::pad_right_spaces(a.s, row_width), rows_attr);
        platform::write_at(0, 24, common::pad_right_spaces(b.s, row_width), rows_attr);
    }
    // Has to follow the row writes, which would cover the mark.
    if (bbs::session().d.WantsChat && n == 1)
        platform::write_at(wants_chat_col, 24, "[WANTS CHAT]", wants_chat_colours());

    // Read before the window changes and set again afterwards, so drawing the bar does not move
    // the door's cursor.
    const int x = platform::crt_where_x();
    int y = platform::crt_where_y();
    if (n == 10) {
        platform::crt_window(1, 1, platform::screen_cols, platform::screen_rows);
    } else if (status().current_page == 10) {
        // When the bar comes back, a cursor on row 24 or 25 would lie outside the new window, so
        // it is moved up to 23.
        if (y > 23) y = 23;
        platform::crt_window(1, 1, platform::screen_cols, 23);
    }
    platform::crt_goto_xy(x, y);
    // Set last, because the tests above need the page that was showing before.
    status().current_page = n;
}

// Reads month, day and year from offsets 0, 3 and 6 of the birth date; a part outside its range
// gives 0.
uint8_t age_in_years() {
    const std::string born = caller().BirthDate.str();
    // The size test keeps substr from throwing on a date that is too short.
    auto part = [&](size_t from) { return common::text_to_int(born.size() > from ? born.substr(from, 2) : ""); };
    const int32_t month = part(0), day = part(3), year = part(6);
    int this_year = 0, this_month = 0, this_day = 0, day_of_week = 0;
    platform::pc.get_date(this_year, this_month, this_day, day_of_week);
    if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    // The record keeps two digits of the year: one above this year's two
    // digits belongs to the century before, so a caller born in 1975 is not
    // taken for one born in 2075.
    const int century = this_year - this_year % 100;
    const int born_in = century + year - (year > this_year % 100 ? 100 : 0);
    // Counts as if the birthday were still to come, then adds one if it has been reached: born
    // 06-15-75, a caller is 48 on 1 June 2024 and 49 from 15 June.
    int age = this_year - born_in - 1;
    if (this_month > month || (this_month == month && this_day >= day)) ++age;
    // A birthday later this year is no age yet.
    return static_cast<uint8_t>(age < 0 ? 0 : age);
}

}  // namespace velk::supervise
