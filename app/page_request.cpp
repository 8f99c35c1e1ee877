#include "app/page_request.h"

#include <string>

#include "app/control_file.h"
#include "bbs/log.h"
#include "chat/chat.h"
#include "chat/page.h"
#include "common/text.h"
#include "link/link.h"
#include "supervise/keys.h"
#include "term/code_stage.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/screen_ops.h"

namespace velk::app {

void page_request() {
    const std::string& nopage = settings().nopage;
    if (nopage == "YES" || nopage == "yes") {
        term::term_clear_screen();
        bbs::log_line("User wanted to page the sysop; paging is off (NOPAGE in VELK.CTL)");
        term::write_line(" SySop disabeled paging in VELK ");
        supervise::supervised_delay(2000);
        return;
    }

    term::term_clear_screen();
    term::write("`c:`f11:Reason to disturb the SySop : ");
    std::string reason = term::read_line().substr(0, 80);
    if (reason.empty() || reason == " ") {
        bbs::log_line("User wanted to page the sysop and gave no reason");
        term::write_line("`c:`f9:That is no good reason !!!");
        supervise::supervised_delay(1000);
        return;
    }
    term::write_line("`c:`f14: Yelling at the SySop.. ");
    bbs::log_line("User paged the sysop, reason: " + reason);

    // What the caller wants is for the sysop's eyes only.
    chat::keep_caller_view();
    link::state().local_only = true;
    term::write_line("");
    term::write_line("`c:`f2: His or her reason to chat is : " + term::term_literal(reason));
    term::write_line("");
    term::write_line("`c:`f13:press C to chat or A to abort ");
    link::state().local_only = false;

    chat::state().page_reason = reason;
    const uint8_t answer = common::upper_char(chat::page_sysop("AaCc\x1B", " ", "page.ra"));
    // The reason leaves the sysop's screen with the page, so whatever comes
    // next (a chat's repaint above all) starts from what the caller saw.
    chat::restore_caller_view();
    switch (answer) {
    case 'C':
        bbs::log_line("Sysop answered the page: chat");
        chat::chat_enter();
        break;
    case 'A':
    case 27:
        bbs::log_line("Sysop turned the page down");
        term::write_line("`c:`f14:SySop aborted your yell ");
        supervise::supervised_delay(1000);
        break;
    case 0:
        bbs::log_line("Page not answered");
        term::write_line("`c:`f14: SySop isnt there ");
        supervise::supervised_delay(1200);
        break;
    case ' ':
        bbs::log_line("User ended the page");
        term::write_line("`c:`f14:chat aborted");
        supervise::supervised_delay(200);
        break;
    }
    supervise::supervised_delay(1000);
}

void info_screen() {
    term::term_clear_screen();
    term::term_show_file("VELK_NFO", "", false);
    term::term_goto_xy(52, 1);
    term::write_line("Velk (c) the Velk authors");
    // The key is only waited for, not taken: the menu's prompt reads it next.
    while (!supervise::key_poll()) link::link_give_slice(supervise::ms_until_due());
}

}  // namespace velk::app
