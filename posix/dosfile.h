// DOS files on the host: DOS names resolved through the drive map, DOS
// sharing modes as open-file-description locks, and the DOS/Pascal I/O result
// numbers. Every operation returns its I/O result (0 = success) instead of
// throwing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "posix/unique_fd.h"

namespace velk::platform {

// I/O result numbers.
enum io_result : int {
    io_ok = 0,
    io_file_not_found = 2,
    io_path_not_found = 3,
    io_too_many_files = 4,
    io_access_denied = 5,       // also a sharing violation
    io_invalid_handle = 6,
    io_disk_read = 100,
    io_disk_write = 101,        // also disk full
    io_not_open = 103,
};

// DOS open mode byte: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t open_read = 0x00;
constexpr uint8_t open_write = 0x01;
constexpr uint8_t open_read_write = 0x02;
constexpr uint8_t share_compat = 0x00;
constexpr uint8_t share_deny_all = 0x10;
constexpr uint8_t share_deny_write = 0x20;
constexpr uint8_t share_deny_read = 0x30;
constexpr uint8_t share_deny_none = 0x40;

// Host path for a DOS name ("C:\RA\Config.RA", "..\TEXT\x", "/srv/bbs/x").
// Drive letters go through VELK_DRIVES (default "C=/"); "\" and "/" both
// separate; each component matches case-insensitively when the exact name
// does not exist; ".." never climbs above a drive's root. Returns false when
// the drive letter is not mapped.
bool resolve_dos_path(std::string_view dos_name, std::string& host_path);

// Host directory of DOS drive number n (1 = A), empty when not mapped.
std::string drive_root(int drive);
// What is wrong with a drive map given for VELK_DRIVES ("C=/,D=/srv/files"),
// naming the entry; empty when every entry is a letter, "=" and a folder.
std::string drive_map_mistake(std::string_view map);

// An open file, or none. It is closed when it goes, and with it goes the
// sharing lock it holds, however the code that opened it is left (a halt
// included); moved, the new owner holds both.
struct dos_file {
    unique_fd fd;
};

// Which file an open file is, whatever its name is by now.
struct file_id {
    uint64_t device = 0, inode = 0;
    bool operator==(const file_id&) const = default;
};

// Opening or creating f closes whatever it held before, whether the new open
// succeeds or not. An existing regular file; anything else (a FIFO, a
// device) is refused with access denied. A file opened to be written
// (created, appended to, or opened with write access) is never reached
// through a symbolic link, and must be a regular file with no other name:
// whoever may write in a folder of the BBS could otherwise plant a link
// there and have the door overwrite the file it points to.
int dos_open(dos_file& f, std::string_view name, uint8_t mode);
// dos_open that takes only the file known as id: one put in its place since
// is refused with access denied.
int dos_open_same(dos_file& f, std::string_view name, uint8_t mode, const file_id& id);
file_id dos_id(const dos_file& f);  // zero when f is not open
int dos_create(dos_file& f, std::string_view name);  // create or truncate, read/write

// A directory's names, read at once, so that looking for several files in
// it costs no system call until one is opened.
struct dos_listing {
    std::string dos_dir;             // as it was asked for
    std::string host_dir;            // empty when it does not resolve
    std::vector<std::string> names;  // sorted; empty when it cannot be read
    timespec changed{};              // the directory's time of change then
    bool settled = false;            // that change was long enough ago to tell the next
};
// False (and an empty listing) when the directory cannot be read.
bool dos_read_listing(std::string_view dos_dir, dos_listing& l);
// Whether the directory is as it was listed (one look at it).
bool dos_listing_current(const dos_listing& l);
// The host path of the entry a name (no folders in it) stands for, as
// resolve_dos_path would find it: as spelt, else the smallest name equal
// ignoring case; empty when the listing has none.
std::string dos_listed_path(const dos_listing& l, std::string_view name);
// dos_open for a host path a listing gave, without resolving it again.
int dos_open_listed(dos_file& f, const std::string& host_path, uint8_t mode);
int dos_read(dos_file& f, void* buf, size_t n, size_t& got);
// Reads at pos, leaving the file's position where it was.
int dos_read_at(dos_file& f, int64_t pos, void* buf, size_t n, size_t& got);
int dos_write(dos_file& f, const void* buf, size_t n);
int dos_seek(dos_file& f, int64_t pos);
int dos_size(dos_file& f, int64_t& size);
// Closes now, for the caller that wants to know how the close went; a file
// that simply goes out of use is closed by its owner.
int dos_close(dos_file& f);
int dos_erase(std::string_view name);
int dos_rename(std::string_view from, std::string_view to);
bool dos_exists(std::string_view name);  // a regular file, as dos_open takes
bool dos_is_directory(std::string_view name);
// Why the last open or create failed: the host path and the system's reason.
std::string dos_failure_text();
// The reason given for a FIFO, a device or the like where a file should be.
extern const char* const not_a_file;

// Why the last open or create that failed did, in the sysop's words: DOS
// numbers say little ("access denied" is a read-only file as well as a
// lock), and a lock held by another node is worth waiting for.
struct dos_failure {
    bool locked = false;   // another process holds the file with a sharing lock
    std::string reason;    // "locked by another process", or the host's reason
    std::string host_path; // the file as the host names it
};
const dos_failure& dos_last_failure();

// Text files: lines end with CR LF (LF alone and CR alone are accepted);
// a ^Z ends the file. Like a dos_file, a text file closes when it goes.
struct text_file {
    dos_file f;
    char buf[512];
    size_t pos = 0, len = 0;
    bool at_eof = false;
    size_t read_left = 0;   // bytes still to be read before the file counts as ended
};

// The most of a text file that is read: far more than any of the BBS's
// text files holds (a control file, a drop file, a tune, a node message),
// and a bound on the time a file of any size can keep the door reading.
constexpr size_t text_read_limit = 1 << 20;

int text_open_read(text_file& t, std::string_view name);
int text_create(text_file& t, std::string_view name);
int text_append(text_file& t, std::string_view name);  // fails when missing
// Opens for appending and creates the file when it is missing, in one step:
// two nodes that find a shared file missing at once never truncate each
// other's lines.
int text_append_or_create(text_file& t, std::string_view name);
// Reads the next line, keeping at most max characters of it (the rest of a
// longer line is skipped). False at end of file when no line was left.
bool text_read_line(text_file& t, std::string& line, size_t max = 255);
bool text_eof(text_file& t);
int text_write(text_file& t, std::string_view s);
int text_write_line(text_file& t, std::string_view s);  // s + CR LF, whole or not at all
int text_close(text_file& t);

}  // namespace velk::platform
