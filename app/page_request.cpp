/*
 * Takes a reason from the caller, pages the sysop with it and acts on the one key code that ends
 * the page; it also shows the info display. The main menu calls both functions, and its loop draws
 * the menu again when they return. NOPAGE is looked at on each request, before the caller is asked
 * anything.
 */
#include "app/page_request.h"

#include <string>

#include <velk/door.h>

#include <cctype>

#include "app/control_file.h"

namespace velk::app {

void page_request() {
    const std::string& nopage = settings().nopage;
    // Only these two spellings turn paging off; "Yes", or no NOPAGE entry, leaves it on.
    if (nopage == "YES" || nopage == "yes") {
        kit::clear_screen();
        kit::log("User wanted to page the sysop; paging is off (NOPAGE in VELK.CTL)");
        kit::print_line(" SySop disabeled paging in VELK ");
        kit::wait(2000);
        return;
    }

    kit::clear_screen();
    kit::print("`c:`f11:Reason to disturb the SySop : ");
    std::string reason = kit::input_line().substr(0, 80);
    if (reason.empty() || reason == " ") {
        kit::log("User wanted to page the sysop and gave no reason");
        kit::print_line("`c:`f9:That is no good reason !!!");
        kit::wait(1000);
        return;
    }
    kit::print_line("`c:`f14: Yelling at the SySop.. ");
    kit::log("User paged the sysop, reason: " + reason);

    // What the caller wants is for the sysop's eyes only.
    kit::show_to_sysop("");
    kit::show_to_sysop("`c:`f2: His or her reason to chat is : " + kit::literal(reason));
    kit::show_to_sysop("");
    kit::show_to_sysop("`c:`f13:press C to chat or A to abort ");

    // Folding to capitals lets one case serve both "c" and "C"; Escape (27), space and 0 pass
    // through unchanged.
    const int answer = std::toupper(kit::page_sysop(reason, "AaCc\x1B", " ", "page.ra"));
    switch (answer) {
    case 'C':
        kit::log("Sysop answered the page: chat");
        kit::chat();
        break;
    case 'A':
    case 27:
        kit::log("Sysop turned the page down");
        kit::print_line("`c:`f14:SySop aborted your yell ");
        kit::wait(1000);
        break;
    case 0:
        kit::log("Page not answered");
        kit::print_line("`c:`f14: SySop isnt there ");
        kit::wait(1200);
        break;
    case ' ':
        kit::log("User ended the page");
        kit::print_line("`c:`f14:chat aborted");
        kit::wait(200);
        break;
    }
    // Each answer above reaches this pause on top of its own, so an ended page waits 200 + 1000.
    kit::wait(1000);
}

void info_screen() {
    kit::clear_screen();
    kit::show_file("VELK_NFO");
    kit::move_to(52, 1);
    kit::print_line("Velk (c) the Velk authors");
    // The key is only waited for, not taken: the menu's prompt reads it next.
    kit::wait_for_key();
}

}  // namespace velk::app
