/*
 * Turns a caller's record into the drop files a door reads, and takes one of them back afterwards.
 * make_node_directory clears away what was there, makes the directory, hands it to the doors' user
 * if one is given and then writes four files through write_file. The EXITINFO.BBS image comes from
 * exitinfo_for, and read_back_exitinfo later reads the same file as the door left it. Paths are
 * built by plain joining, so the directory must end with a slash. Failures come back as a false or
 * empty result with the reason in error.
 */
#include "server/node_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "bbs/drop_writers.h"
#include "bbs/useron.h"

namespace velk::server {

namespace {

constexpr uint8_t attr_clear_screen = 0x02, attr_ansi = 0x08;
constexpr int default_rows = 24;
// One fixed figure for all three drop files that carry a speed, so they agree; it is not measured
// from the line.
constexpr int remote_baud = 38400;

// Local time, not UTC. The buffer holds 15 characters and the end mark, enough for the 8 of
// "%m-%d-%y"; strftime leaves it undefined for a longer result.
std::string date_text(int64_t t, const char* format) {
    const time_t at = static_cast<time_t>(t);
    tm local{};
    localtime_r(&at, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, format, &local);
    return buf;
}

bool write_file(const std::string& path, const void* data, size_t size,
                const std::optional<std::pair<uid_t, gid_t>>& owner, std::string& error) {
    // O_EXCL refuses a name that already exists, links included, so nothing placed in the
    // directory beforehand is written through or over.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    const auto* p = static_cast<const char*>(data);
    // write may take only part of the data: after 100 of 250 bytes, p moves on by 100 and the next
    // round offers 150.
    while (ok && size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) p += n, size -= static_cast<size_t>(n);
    }
    if (ok && owner) ok = fchown(fd, owner->first, owner->second) == 0;
    // The close runs after a failed write too, and its own failure counts, since some file systems
    // report a lost write only then.
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

}  // namespace

// The names must stay the ones make_node_directory writes, or {drop} would point a door at a file
// that is not there.
const char* drop_file_name(drop_choice d) {
    switch (d) {
    case drop_choice::door32: return "DOOR32.SYS";
    case drop_choice::exitinfo: return "EXITINFO.BBS";
    case drop_choice::dorinfo: return "DORINFO1.DEF";
    }
    return "DOOR32.SYS";
}

// c.user must not be null. The image starts zeroed, so whatever is not set below reaches the door
// as zero.
bbs::exitinfo_image exitinfo_for(const node_call& c) {
    const user_record& u = *c.user;
    bbs::exitinfo_image e{};
    e.Baud = remote_baud;
    e.UserName.set(u.name);
    e.Handle.set(u.handle.empty() ? u.name : u.handle);
    e.Location.set(u.location);
    e.SecurityLevel = static_cast<uint16_t>(u.security);
    e.TimesCalled = static_cast<uint16_t>(u.times_called);
    e.TimeUsedToday = static_cast<uint16_t>(u.minutes_used_today);
    e.TimeLeft = static_cast<uint16_t>(c.minutes_left);
    // 1 to 999 rows are passed on; 0, a negative number or 1000 and more become 24.
    e.ScreenLength = static_cast<uint16_t>(c.terminal.rows > 0 && c.terminal.rows < 1000 ? c.terminal.rows : default_rows);
    // 0x02 | 0x08 gives 0x0A for an ANSI caller, and 0x02 alone for the others.
    e.Attribute = static_cast<uint8_t>(attr_clear_screen | (c.terminal.ansi ? attr_ansi : 0));
    if (u.last_call) {
        e.LastDate.set(date_text(u.last_call, "%m-%d-%y"));
        e.LastTime.set(date_text(u.last_call, "%H:%M"));
    }
    if (u.first_call) e.FirstCallDate.set(date_text(u.first_call, "%m-%d-%y"));
    e.LanguageNumber = 1;
    e.DateFormat = 1;
    return e;
}

bool make_node_directory(const node_call& c, std::optional<std::pair<uid_t, gid_t>> owner, std::string& error) {
    // Its outcome is not reported, but if the old directory is still there the mkdir below fails
    // and gives the reason.
    remove_node_directory(c.dir);
    if (mkdir(c.dir.c_str(), 0700) != 0) {
        error = "cannot make the node directory " + c.dir + ": " + std::strerror(errno);
        return false;
    }
    // Given away before the files are written, so from here on the doors' user can already change
    // what is in it.
    if (owner && chown(c.dir.c_str(), owner->first, owner->second) != 0) {
        error = "cannot give the node directory " + c.dir + " to the doors' user: " + std::strerror(errno);
        return false;
    }
    const user_record& u = *c.user;
    const bbs::exitinfo_image e = exitinfo_for(c);
    const std::string door32 = bbs::door32_text({
        // The file knows no line but telnet for a socket; a door that must
        // not speak telnet on an rlogin caller's socket is told by {line}.
        .kind = bbs::door32_fields::telnet,
        .handle = c.door_handle,
        .baud = remote_baud,
        .bbs_id = "velk-server",
        .record = u.id,
        .user_name = u.name,
        .handle_name = u.handle.empty() ? u.name : u.handle,
        .security = u.security,
        .minutes_left = c.minutes_left,
        .emulation = c.terminal.ansi ? bbs::door32_fields::ansi : bbs::door32_fields::plain,
        .node = c.node,
    });
    const std::string dorinfo = bbs::dorinfo_text({
        .bbs_name = c.bbs_name,
        .sysop_name = c.sysop_name,
        .com_port = 1,
        .baud = remote_baud,
        .wants_chat = false,
        .user_name = u.name,
        .location = u.location,
        .ansi = c.terminal.ansi,
        .avatar = false,
        .security = u.security,
        .minutes_left = c.minutes_left,
    });
    // The on-line list where a door started in this directory looks for it:
    // an EXITINFO.BBS door finds its node there.
    const bbs::useron_record online = bbs::useron_entry(u.name, c.node);
    // Stops at the first file that fails, with error naming it; the files before it stay until
    // remove_node_directory is called.
    return write_file(c.dir + "DOOR32.SYS", door32.data(), door32.size(), owner, error) &&
           write_file(c.dir + "USERON.BBS", &online, sizeof online, owner, error) &&
           write_file(c.dir + "EXITINFO.BBS", &e, sizeof e, owner, error) &&
           write_file(c.dir + "DORINFO1.DEF", dorinfo.data(), dorinfo.size(), owner, error);
}

// error must be empty on entry: it also serves as the failure flag below, so an old text in it
// would turn a good read into nullopt.
std::optional<bbs::exitinfo_image> read_back_exitinfo(const std::string& dir, std::string& error) {
    const std::string path = dir + "EXITINFO.BBS";
    // The door's user owns the directory: what is there now may be anything.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + " back: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st{};
    bbs::exitinfo_image e{};
    size_t got = 0;
    // Asks the open descriptor and not the path, so the file tested is the file read. O_NONBLOCK
    // above keeps the open from waiting on a pipe put in its place.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        auto* p = reinterpret_cast<char*>(&e);
        // End of file and a read error both leave got short, which is refused below; bytes beyond
        // one record are not read.
        while (got < sizeof e) {
            const ssize_t n = read(fd, p + got, sizeof e - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    } else {
        error = path + " is not a plain file";
    }
    close(fd);
    if (error.empty() && got < sizeof e)
        error = path + " is " + std::to_string(got) + " bytes, not the " + std::to_string(sizeof e) + " of a whole record";
    if (!error.empty()) return std::nullopt;
    return e;
}

void remove_node_directory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // links inside are removed, never followed
}

}  // namespace velk::server
