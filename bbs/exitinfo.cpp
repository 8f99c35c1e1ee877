// EXITINFO.BBS: read once when the door takes the call over, written back on
// every way out so the BBS carries on with the caller's new time and flags.
#include <cstring>
#include <string>

#include "common/text.h"
#include "bbs/dropfiles.h"
#include "bbs/failure.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "posix/env.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/stdtext.h"

namespace velk::bbs {

namespace {

constexpr uint8_t attr_ansi = 0x08;     // Attribute bit 3
constexpr uint8_t attr2_avatar = 0x02;  // Attribute2 bit 1

// An I/O failure after the file opened is nothing the door can work around.
void check(int result) {
    if (result != platform::io_ok) platform::run_error(result);
}

// Another node or the BBS holds the file only for as long as it reads or
// writes a record, so a lock is waited out for a moment; anything else
// (a read-only file, a missing one) will not change by waiting.
int open_for_write_back(platform::dos_file& f, const std::string& name) {
    for (int attempt = 1;; ++attempt) {
        const int r = platform::dos_open_same(f, name, platform::open_read_write | platform::share_deny_all,
                                              session().exitinfo_file);
        if (r == platform::io_ok || !platform::dos_last_failure().locked || attempt == write_back_tries) return r;
        if (platform::pc.delay_ms) platform::pc.delay_ms(write_back_pause_ms);
    }
}

}  // namespace

void read_exitinfo() {
    // A DORINFO variable means the BBS hands over a DORINFO file only; an
    // EXITINFO.BBS lying around then belongs to some other session.
    if (!platform::get_env("DORINFO").empty()) return;

    platform::dos_file f;
    if (platform::dos_open(f, drop_directory() + "ExitInfo.BBS",
                           platform::open_read | platform::share_deny_write) != platform::io_ok) {
        report_failure("No drop file: " + platform::dos_failure_text() + "; " + drop_file_origin());
        platform::out_line("\xFE Error opening EXITINFO.BBS!");
        platform::halt(0);
    }
    // A short file fills only its own length; the zeroed rest reads as zero.
    auto* image = reinterpret_cast<uint8_t*>(&session().d);
    size_t total = 0;
    while (total < exitinfo_size) {
        size_t got = 0;
        check(platform::dos_read(f, image + total, exitinfo_size - total, got));
        if (got == 0) break;
        total += got;
    }
    session().exitinfo_file = platform::dos_id(f);
    check(platform::dos_close(f));

    if (session().d.TimeLeft == 0) session().d.TimeLeft = 1;
    session().AnsiOn = (session().d.Attribute & attr_ansi) != 0;
    session().AvatarOn = (session().d.Attribute2 & attr2_avatar) != 0;
    session().ExitInfoLoaded = true;
    session().drop_source = drop_kind::exitinfo;
}

void write_exitinfo() {
    if (session().d.UserName.empty() || !session().ExitInfoLoaded) return;

    const std::string dir = drop_directory();
    platform::dos_file f;
    // Never created and never truncated: whatever the BBS keeps after the
    // record stays as it was.
    if (const int r = open_for_write_back(f, dir + "ExitInfo.BBS"); r != platform::io_ok) {
        const platform::dos_failure& why = platform::dos_last_failure();
        std::string text = "ExitInfo.BBS not written back, the call's changes are lost: " + why.host_path + ": " +
                           why.reason + " (I/O result " + common::int_to_text(r) + ")";
        if (why.locked)
            text += ", still after " + common::int_to_text(write_back_tries) + " tries in " +
                    common::int_to_text(static_cast<int32_t>((write_back_tries - 1) * write_back_pause_ms)) + " ms";
        report_failure(text);
        platform::out_line("Error while opening: " + dir + "ExitInfo.BBS (Write)");
        platform::out_line("Please check this out and run again.");
        platform::out("\a\a\a");
        platform::halt(exit_write_back_failed);
    }
    session().d.WriteTime.set(common::time_text(false, false));
    check(platform::dos_seek(f, 0));
    check(platform::dos_write(f, &session().d, exitinfo_size));
    check(platform::dos_close(f));
}

}  // namespace velk::bbs
