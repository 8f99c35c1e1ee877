// Any command line (arguments parted by NUL bytes): it is a call, help,
// the version or a mistake that says what was wrong; a call's settings are
// the ones the options stand for with values they accept, and the drop
// file's place is a directory, with a drop file's name where one is named.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/menu.h"
#include "bbs/dropfiles.h"
#include "kit/command_line.h"
#include "fuzz_input.h"

using namespace velk;

namespace {

constexpr const char* command_line_settings[] = {"DORNODE", "VELK_DRIVES", "VELK_SYSOP_TTY", "VELK_CHARSET"};

bool known_setting(const std::string& name) {
    for (const char* s : command_line_settings)
        if (name == s) return true;
    return false;
}

void check_command_line(const kit::command_line& c) {
    using request = kit::command_line::request;
    if ((c.what == request::mistake) != !c.mistake.empty()) std::abort();
    if (c.what != request::call) return;
    for (const auto& [name, value] : c.settings) {
        if (!known_setting(name) || value.empty()) std::abort();
        if (name == "DORNODE" && (value.size() > 3 || std::stoi(value) < 1 || std::stoi(value) > 255)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::fresh_door();
    std::vector<std::string> args(1, std::string());
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    const kit::command_line c = kit::parse_command_line(args);
    check_command_line(c);
    // Taking a call's command line in places its drop file; help and the
    // version are printed, which is not for a fuzzer's output.
    if (c.what != kit::command_line::request::call) return 0;
    std::vector<std::string> whole(1, "velk");
    whole.insert(whole.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : whole) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A mistake's report is the sysop's to read, not the fuzzer's log.
    const int kept = dup(2);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    close(quiet);
    kit::options_given own;
    const std::optional<int> ended =
        kit::take_command_line(static_cast<int>(whole.size()), argv.data(), app::door_info(), own);
    dup2(kept, 2);
    close(kept);
    for (const char* s : command_line_settings) unsetenv(s);
    if (ended) {
        if (*ended != 2) std::abort();
        return 0;
    }
    const bbs::session_record& s = bbs::session();
    if (!c.drop.empty() && (s.drop_directory.empty() || s.drop_directory.back() != '/')) std::abort();
    if (!s.drop_file.empty() && bbs::drop_kind_of(s.drop_file) == bbs::drop_kind::none) std::abort();
    return 0;
}
