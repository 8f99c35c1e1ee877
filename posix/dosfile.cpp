// DOS files on the host's own file system.
#include "posix/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <cstring>
#include <vector>

#include "posix/env.h"

namespace velk::platform {

namespace {

dos_failure last_failure;

// Notes why an open failed and gives back its I/O result.
int failed(int result, std::string_view host, std::string reason, bool locked = false) {
    last_failure.locked = locked;
    last_failure.reason = std::move(reason);
    last_failure.host_path = std::string(host);
    return result;
}

constexpr const char* lock_reason = "locked by another process";

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, std::string_view name) {
    std::string p = dir;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

// The entry of dir whose name equals comp ignoring case; when several do
// (a Linux directory may hold "a" and "A"), the smallest name, so the choice
// does not depend on the directory's order.
bool find_ignoring_case(const std::string& dir, std::string_view comp, std::string& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (same_name_ignoring_case(n, comp) && (!any || n < found)) {
            found = n;
            any = true;
        }
    }
    closedir(d);
    return any;
}

std::string current_dir() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// The root of the mapped drive that holds path (the longest matching root),
// or "/" when no drive does.
std::string drive_root_of(const std::string& path) {
    std::string best;
    for (int d = 1; d <= 26; ++d) {
        std::string root = drive_root(d);
        if (root.empty() || root.size() <= best.size()) continue;
        bool inside = root == "/" || path == root ||
                      (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
        if (inside) best = root;
    }
    return best.empty() ? "/" : best;
}

int result_of_errno(int e, const std::string& host) {
    switch (e) {
    case ENOENT: {
        std::string parent = host;
        size_t cut = strip_trailing_slashes(parent).find_last_of('/');
        parent = cut == std::string::npos ? "." : cut == 0 ? "/" : host.substr(0, cut);
        return is_directory(parent) ? io_file_not_found : io_path_not_found;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return io_path_not_found;
    case EMFILE:
    case ENFILE:
        return io_too_many_files;
    case ENOSPC:
    case EDQUOT:
        return io_disk_write;
    case EBADF:
        return io_invalid_handle;
    default:
        return io_access_denied;
    }
}

// Takes the locks that stand for a DOS sharing mode; false on a conflict.
// Programs of the BBS lock with fcntl or with flock, and on Linux the two
// kinds do not see each other, so both are taken.
bool take_share_lock(int fd, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    // A file system without locks behaves like DOS without SHARE: the open
    // goes ahead unguarded.
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0 && (errno == EAGAIN || errno == EACCES)) return false;
    return flock(fd, (type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// True when another open of the file holds any sharing lock, of either kind.
bool held_by_other(int fd) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}

}  // namespace

const char* const not_a_file = "not a file (a FIFO, a device or the like)";

namespace {

const char* const symbolic_link_reason = "a symbolic link, which the door does not write through";

// Why a file that is to be written is refused; empty when it may be.
std::string refused_for_writing(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return not_a_file;
    if (st.st_nlink > 1)
        return "a hard link (the file has " + std::to_string(st.st_nlink) + " names), which the door does not write";
    return {};
}

// writes: the file is to be created, appended to or written, and so is
// taken only by its own name (see dos_open). st: what the open file is.
int open_host(dos_file& f, const std::string& host, int flags, bool writes, struct stat& st) {
    f.fd.reset();
    // A FIFO in a file's place would hold the open until someone writes to
    // it; without waiting it opens (or fails) at once, and is then put back
    // to ordinary blocking reads and writes (a regular file never blocks).
    unique_fd fd(open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | (writes ? O_NOFOLLOW : 0), 0666));
    if (!fd.valid()) {
        const int e = errno;
        struct stat st;
        if (writes && e == ELOOP && lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return failed(io_access_denied, host, symbolic_link_reason);
        // A FIFO nobody reads refuses to be opened for writing.
        if (writes && e == ENXIO) return failed(io_access_denied, host, not_a_file);
        return failed(result_of_errno(e, host), host, std::strerror(e));
    }
    if (fstat(fd.get(), &st) != 0) return failed(io_access_denied, host, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return failed(io_access_denied, host, std::strerror(EISDIR));
    if (writes) {
        if (std::string why = refused_for_writing(st); !why.empty()) return failed(io_access_denied, host, why);
    }
    if (!S_ISREG(st.st_mode)) fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    f.fd = std::move(fd);
    return io_ok;
}

int open_resolved(dos_file& f, std::string_view name, int flags, std::string& host, bool writes, struct stat& st) {
    f.fd.reset();
    if (!resolve_dos_path(name, host)) return failed(io_path_not_found, name, "its drive is not in VELK_DRIVES");
    return open_host(f, host, flags, writes, st);
}

int open_resolved(dos_file& f, std::string_view name, int flags, std::string& host, bool writes) {
    struct stat st;
    return open_resolved(f, name, flags, host, writes, st);
}

int fill(text_file& t) {  // next byte without taking it, -1 at the end
    if (t.pos < t.len) return static_cast<uint8_t>(t.buf[t.pos]);
    if (t.at_eof || !t.f.fd.valid() || t.read_left == 0) return -1;
    ssize_t n;
    do n = read(t.f.fd.get(), t.buf, std::min(sizeof t.buf, t.read_left));
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        t.at_eof = true;
        return -1;
    }
    t.pos = 0;
    t.len = static_cast<size_t>(n);
    t.read_left -= t.len;
    return static_cast<uint8_t>(t.buf[0]);
}

int peek_byte(text_file& t) {
    int c = fill(t);
    if (c == 26) {  // ^Z ends a DOS text file
        t.at_eof = true;
        t.pos = t.len = 0;
        return -1;
    }
    return c;
}

int take_byte(text_file& t) {
    int c = peek_byte(t);
    if (c >= 0) ++t.pos;
    return c;
}

// A line is in the file whole or not at all: what a short write (a full
// disk) left of it is cut off again, so the next line, perhaps another
// node's, does not start glued to a torn one.
int write_whole_line(dos_file& f, const char* p, size_t n) {
    if (!f.fd.valid()) return io_not_open;
    off_t start = -1;  // where the line's first bytes landed
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(f.fd.get(), p + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (start >= 0) (void)!ftruncate(f.fd.get(), start);
            return io_disk_write;
        }
        if (start < 0) start = lseek(f.fd.get(), 0, SEEK_CUR) - k;
        done += static_cast<size_t>(k);
    }
    return io_ok;
}

}  // namespace

namespace {

// A drive map is "L=FOLDER" entries parted by commas; an empty entry (a
// trailing comma) is nothing. take(entry) until it returns true.
template <class Take>
void each_drive_entry(std::string_view map, Take take) {
    for (size_t at = 0; at <= map.size();) {
        size_t end = map.find(',', at);
        if (end == std::string_view::npos) end = map.size();
        const std::string_view entry = map.substr(at, end - at);
        if (!entry.empty() && take(entry)) return;
        at = end + 1;
    }
}

bool is_drive_entry(std::string_view entry) {
    return entry.size() >= 3 && ascii_upper(entry[0]) >= 'A' && ascii_upper(entry[0]) <= 'Z' && entry[1] == '=';
}

}  // namespace

std::string drive_root(int drive) {
    if (drive < 1 || drive > 26) return {};
    const char letter = static_cast<char>('A' + drive - 1);
    std::string map = get_env("VELK_DRIVES");
    if (map.empty() && !getenv("VELK_DRIVES")) map = "C=/";
    std::string root;
    each_drive_entry(map, [&](std::string_view entry) {
        if (!is_drive_entry(entry) || ascii_upper(entry[0]) != letter) return false;
        root = strip_trailing_slashes(std::string(entry.substr(2)));
        return true;
    });
    return root;
}

std::string drive_map_mistake(std::string_view map) {
    std::string mistake;
    each_drive_entry(map, [&](std::string_view entry) {
        if (is_drive_entry(entry)) return false;
        mistake = "'" + std::string(entry) + "' is not a letter, '=' and a folder";
        return true;
    });
    return mistake;
}

namespace {

// Most names are spelt as they are on disk, and a display file is looked
// for in several folders before one is found: one look at the whole path,
// or at the folder of a file that is not there, spares a look per folder
// on the way. False when the walk below must decide (a "..", which is
// taken apart by name and stops at the drive's root, or a folder that is
// not there as spelt).
bool resolve_as_spelt(const std::string& base, std::string_view rest, std::string& host_path) {
    std::string parent = base, last;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = at;
        while (end < rest.size() && !is_sep(rest[end])) ++end;
        const std::string_view comp = rest.substr(at, end - at);
        at = end + 1;
        if (comp == "..") return false;
        if (comp.empty() || comp == ".") continue;
        if (!last.empty()) parent = join(parent, last);
        last = comp;
    }
    const std::string whole = last.empty() ? parent : join(parent, last);
    if (last.empty() || entry_exists(whole)) {
        host_path = whole;
        return true;
    }
    if (parent != base && !entry_exists(parent)) return false;
    std::string found;
    host_path = find_ignoring_case(parent, last, found) ? join(parent, found) : whole;
    return true;
}

}  // namespace

bool resolve_dos_path(std::string_view dos_name, std::string& host_path) {
    std::string path, floor;
    std::string_view rest = dos_name;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        path = drive_root(ascii_upper(rest[0]) - 'A' + 1);
        if (path.empty()) return false;
        floor = path;
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '/') {
        path = floor = "/";
    } else if (!rest.empty() && rest[0] == '\\') {
        // The root of the current drive.
        path = floor = drive_root_of(current_dir());
    } else {
        path = current_dir();
        floor = drive_root_of(path);
    }

    bool ends_with_sep = !rest.empty() && is_sep(rest.back());
    if (resolve_as_spelt(path, rest, host_path)) {
        if (ends_with_sep && host_path != "/") host_path += '/';
        return true;
    }
    bool parent_exists = true;  // while it does, names are matched ignoring case
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = at;
        while (end < rest.size() && !is_sep(rest[end])) ++end;
        std::string_view comp = rest.substr(at, end - at);
        at = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // As on DOS, ".." at a drive's root stays at the root.
            if (path.size() > floor.size()) {
                size_t cut = path.find_last_of('/');
                path.resize(cut == 0 ? 1 : cut);
            }
            continue;
        }
        std::string next = join(path, comp);
        if (parent_exists && !entry_exists(next)) {
            std::string found;
            if (find_ignoring_case(path, comp, found))
                next = join(path, found);
            else
                parent_exists = false;
        }
        path = std::move(next);
    }
    if (ends_with_sep && path != "/") path += '/';
    host_path = std::move(path);
    return true;
}

namespace {

// listed: name is a host path a listing gave, not to be resolved again.
int open_file(dos_file& f, std::string_view name, uint8_t mode, std::string& host, bool listed = false) {
    f.fd.reset();
    int access = mode & 0x07;
    int share = mode & 0x70;
    if (access > 2) return io_access_denied;
    short lock = -1;  // none (F_RDLCK is 0)
    if (share == share_deny_write)
        lock = F_RDLCK;
    else if (share == share_deny_all || share == share_deny_read)
        lock = F_WRLCK;  // a lock that keeps readers out keeps writers out too

    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    // A read lock needs read access and a write lock write access; take the
    // descriptor read/write when the mode alone would not allow the lock.
    bool widen = (lock == F_RDLCK && access == 1) || (lock == F_WRLCK && access == 0);
    const bool writes = access != 0;
    struct stat st;
    auto open_with = [&](int with) {
        if (!listed) return open_resolved(f, name, with, host, writes, st);
        host = std::string(name);
        return open_host(f, host, with, writes, st);
    };
    int r = open_with(widen ? O_RDWR : flags);
    if (r == io_access_denied && widen) {
        r = open_with(flags);
        lock = access == 0 ? F_RDLCK : F_WRLCK;
    }
    if (r != io_ok) return r;
    // The BBS's files are files: a FIFO, a device or anything else in their
    // place (an endless /dev/zero) is refused like a file that cannot be read.
    if (!S_ISREG(st.st_mode)) {
        f.fd.reset();
        return failed(io_access_denied, host, not_a_file);
    }
    if (lock != -1 && !take_share_lock(f.fd.get(), lock)) {
        f.fd.reset();
        return failed(io_access_denied, host, lock_reason, true);
    }
    return io_ok;
}

}  // namespace

int dos_open(dos_file& f, std::string_view name, uint8_t mode) {
    std::string host;
    return open_file(f, name, mode, host);
}

int dos_open_listed(dos_file& f, const std::string& host_path, uint8_t mode) {
    std::string host;
    return open_file(f, host_path, mode, host, true);
}

int dos_open_same(dos_file& f, std::string_view name, uint8_t mode, const file_id& id) {
    std::string host;
    const int r = open_file(f, name, mode, host);
    if (r != io_ok || dos_id(f) == id) return r;
    f.fd.reset();
    return failed(io_access_denied, host, "not the file the door opened before: another was put in its place");
}

file_id dos_id(const dos_file& f) {
    struct stat st;
    if (!f.fd.valid() || fstat(f.fd.get(), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace {

// A directory changed this shortly before its listing may change again
// within the same tick of the file system's clock (two seconds on FAT),
// unseen; its listing is not trusted.
constexpr int64_t listing_settle_ns = 2'000'000'000;

int64_t ns_of(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool dos_listing_current(const dos_listing& l) {
    struct stat st;
    return l.settled && !l.host_dir.empty() && stat(l.host_dir.c_str(), &st) == 0 && same_time(st.st_mtim, l.changed);
}

bool dos_read_listing(std::string_view dos_dir, dos_listing& l) {
    l.names.clear();
    l.dos_dir = std::string(dos_dir);
    l.host_dir.clear();
    l.settled = false;
    if (!resolve_dos_path(dos_dir, l.host_dir)) return false;
    struct stat st;
    if (stat(l.host_dir.c_str(), &st) == 0) {
        l.changed = st.st_mtim;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        l.settled = ns_of(now) - ns_of(st.st_mtim) > listing_settle_ns;
    }
    DIR* d = opendir(l.host_dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) l.names.emplace_back(e->d_name);
    closedir(d);
    std::sort(l.names.begin(), l.names.end());
    return true;
}

std::string dos_listed_path(const dos_listing& l, std::string_view name) {
    // As resolve_dos_path finds it: the name as spelt, else the smallest
    // that equals it ignoring case.
    if (std::binary_search(l.names.begin(), l.names.end(), name)) return join(l.host_dir, name);
    for (const std::string& n : l.names)
        if (same_name_ignoring_case(n, name)) return join(l.host_dir, n);
    return {};
}

std::string dos_failure_text() { return last_failure.host_path + ": " + last_failure.reason; }

int dos_create(dos_file& f, std::string_view name) {
    std::string host;
    int r = open_resolved(f, name, O_RDWR | O_CREAT, host, true);
    if (r != io_ok) return r;
    // Truncating a file another node holds with a sharing mode would destroy
    // what it reads; DOS refuses that with a sharing violation.
    if (held_by_other(f.fd.get())) {
        r = failed(io_access_denied, host, lock_reason, true);
    } else if (ftruncate(f.fd.get(), 0) != 0) {
        const int e = errno;
        r = failed(result_of_errno(e, host), host, std::strerror(e));
    }
    if (r != io_ok) f.fd.reset();
    return r;
}

int dos_read(dos_file& f, void* buf, size_t n, size_t& got) {
    got = 0;
    if (!f.fd.valid()) return io_not_open;
    char* p = static_cast<char*>(buf);
    while (got < n) {
        ssize_t k = read(f.fd.get(), p + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return io_disk_read;
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return io_ok;
}

int dos_write(dos_file& f, const void* buf, size_t n) {
    if (!f.fd.valid()) return io_not_open;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t k = write(f.fd.get(), p + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return io_disk_write;
        done += static_cast<size_t>(k);
    }
    return io_ok;
}

int dos_read_at(dos_file& f, int64_t pos, void* buf, size_t n, size_t& got) {
    got = 0;
    if (!f.fd.valid()) return io_not_open;
    if (pos < 0) return io_disk_read;
    char* p = static_cast<char*>(buf);
    while (got < n) {
        ssize_t k = pread(f.fd.get(), p + got, n - got, pos + static_cast<int64_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return io_disk_read;
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return io_ok;
}

int dos_seek(dos_file& f, int64_t pos) {
    if (!f.fd.valid()) return io_not_open;
    if (pos < 0 || lseek(f.fd.get(), pos, SEEK_SET) < 0) return io_disk_read;
    return io_ok;
}

int dos_size(dos_file& f, int64_t& size) {
    size = 0;
    if (!f.fd.valid()) return io_not_open;
    struct stat st;
    if (fstat(f.fd.get(), &st) != 0) return io_disk_read;
    size = st.st_size;
    return io_ok;
}

int dos_close(dos_file& f) {
    if (!f.fd.valid()) return io_not_open;
    return f.fd.close() == 0 || errno == EINTR ? io_ok : io_disk_write;
}

int dos_erase(std::string_view name) {
    std::string host;
    if (!resolve_dos_path(name, host)) return io_path_not_found;
    if (unlink(host.c_str()) != 0) return result_of_errno(errno, host);
    return io_ok;
}

int dos_rename(std::string_view from, std::string_view to) {
    std::string a, b;
    if (!resolve_dos_path(from, a) || !resolve_dos_path(to, b)) return io_path_not_found;
    if (!entry_exists(a)) return result_of_errno(ENOENT, a);
    if (a == b) return io_ok;
    // DOS never renames onto an existing file.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return io_ok;
    if (errno == EINVAL) {  // a file system without the no-replace rename
        if (entry_exists(b)) return io_access_denied;
        if (rename(a.c_str(), b.c_str()) == 0) return io_ok;
    }
    return errno == EEXIST ? io_access_denied : result_of_errno(errno, b);
}

const dos_failure& dos_last_failure() { return last_failure; }

namespace {

bool stat_of(std::string_view name, struct stat& st) {
    std::string host;
    return resolve_dos_path(name, host) && stat(host.c_str(), &st) == 0;
}

}  // namespace

bool dos_exists(std::string_view name) {
    struct stat st;
    return stat_of(name, st) && S_ISREG(st.st_mode);
}

bool dos_is_directory(std::string_view name) {
    struct stat st;
    return stat_of(name, st) && S_ISDIR(st.st_mode);
}

int text_open_read(text_file& t, std::string_view name) {
    t.pos = t.len = 0;
    t.at_eof = false;
    t.read_left = text_read_limit;
    return dos_open(t.f, name, open_read);
}

int text_create(text_file& t, std::string_view name) {
    t.pos = t.len = 0;
    t.at_eof = false;
    return dos_create(t.f, name);
}

int text_append(text_file& t, std::string_view name) {
    t.pos = t.len = 0;
    t.at_eof = false;
    std::string host;
    return open_resolved(t.f, name, O_WRONLY | O_APPEND, host, true);
}

int text_append_or_create(text_file& t, std::string_view name) {
    t.pos = t.len = 0;
    t.at_eof = false;
    std::string host;
    return open_resolved(t.f, name, O_WRONLY | O_APPEND | O_CREAT, host, true);
}

bool text_read_line(text_file& t, std::string& line, size_t max) {
    line.clear();
    if (peek_byte(t) < 0) return false;
    for (;;) {
        int c = take_byte(t);
        if (c < 0 || c == '\n') return true;
        if (c == '\r') {
            if (peek_byte(t) == '\n') take_byte(t);
            return true;
        }
        if (line.size() < max) line.push_back(static_cast<char>(c));
    }
}

bool text_eof(text_file& t) {
    return peek_byte(t) < 0;
}

int text_write(text_file& t, std::string_view s) {
    return dos_write(t.f, s.data(), s.size());
}

int text_write_line(text_file& t, std::string_view s) {
    // One write for the whole line: processes appending to the same file
    // (the BBS log of several nodes) then never mix inside a line.
    char small[512];
    if (s.size() + 2 <= sizeof small) {
        std::memcpy(small, s.data(), s.size());
        small[s.size()] = '\r';
        small[s.size() + 1] = '\n';
        return write_whole_line(t.f, small, s.size() + 2);
    }
    std::string line;
    line.reserve(s.size() + 2);
    line.append(s).append("\r\n");
    return write_whole_line(t.f, line.data(), line.size());
}

int text_close(text_file& t) {
    t.pos = t.len = 0;
    t.at_eof = false;
    return dos_close(t.f);
}

}  // namespace velk::platform
