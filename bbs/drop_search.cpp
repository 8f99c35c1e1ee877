// Which drop file the caller comes from. EXITINFO.BBS is looked for first,
// so a BBS that leaves it (with or without DORINFO1.DEF) gets exactly what it
// always got; only where there is none do DOOR32.SYS, DOOR.SYS and then
// DORINFO1.DEF alone give the caller.
#include <string>

#include "bbs/dropfiles.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "posix/env.h"

namespace velk::bbs {

namespace {

constexpr const char* door32_name = "door32.sys";   // Linux BBSes write them in lower case
constexpr const char* doorsys_name = "door.sys";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The kind found in the drop directory. The DORINFO variable means the BBS
// hands over that file alone, and the EXITINFO.BBS reader then knows to
// leave EXITINFO.BBS alone. With nothing found, the EXITINFO.BBS reader
// reports the missing drop file as it always has.
drop_kind found_kind() {
    const std::string dir = drop_directory();
    if (!platform::get_env("DORINFO").empty() || platform::dos_exists(dir + "ExitInfo.BBS")) return drop_kind::exitinfo;
    if (platform::dos_exists(dir + door32_name)) return drop_kind::door32;
    if (platform::dos_exists(dir + doorsys_name)) return drop_kind::doorsys;
    if (platform::dos_exists(dir + "DorInfo1.Def")) return drop_kind::dorinfo;
    return drop_kind::exitinfo;
}

}  // namespace

std::string drop_directory() {
    if (!session().drop_directory.empty()) return session().drop_directory;
    return config().c.MultiLine != 0 ? std::string() : config().SystemDirectory;
}

std::string drop_directory_text() {
    const std::string dir = drop_directory();
    std::string where;
    if (!session().drop_directory.empty())
        where = "the directory " + dir + " (from the command line)";
    else if (config().c.MultiLine != 0)
        where = "the node's own directory (the current one, on a multi-line system)";
    else if (dir.empty())
        where = "the current directory (no system directory: RA is not set)";
    else
        where = "the system directory " + dir;
    return where + std::string(" for ExitInfo.BBS, ") + door32_name + ", " + doorsys_name + " and DorInfo1.Def";
}

std::string drop_file_origin() {
    return session().drop_file.empty() ? "searched " + drop_directory_text() : std::string("named on the command line");
}

drop_kind drop_kind_of(std::string_view file_name) {
    const std::string n = lower(file_name);
    if (n == "exitinfo.bbs") return drop_kind::exitinfo;
    if (n == door32_name) return drop_kind::door32;
    if (n == doorsys_name) return drop_kind::doorsys;
    if (n.size() == 12 && n.starts_with("dorinfo") && n.ends_with(".def")) return drop_kind::dorinfo;
    return drop_kind::none;
}

void read_drop_files() {
    const std::string& named = session().drop_file;
    const drop_kind kind = named.empty() ? found_kind() : drop_kind_of(named);
    switch (kind) {
    case drop_kind::door32:
        read_door32(drop_directory() + (named.empty() ? door32_name : named));
        break;
    case drop_kind::doorsys:
        read_doorsys(drop_directory() + (named.empty() ? doorsys_name : named));
        break;
    case drop_kind::dorinfo:
        read_dorinfo();
        break;
    default:
        read_exitinfo();
        read_dorinfo();
        break;
    }
}

}  // namespace velk::bbs
