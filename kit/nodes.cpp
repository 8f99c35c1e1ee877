// The node the door runs on, messages between nodes, and the locks that let
// the doors of several nodes share their files.
#include <velk/door.h>

#include "bbs/log.h"
#include "bbs/records.h"
#include "common/text.h"
#include "posix/dosfile.h"
#include "supervise/keys.h"
#include "term/screen_ops.h"

namespace velk::kit {

namespace {

std::string host_directory(const std::string& dos_directory) {
    std::string host;
    if (dos_directory.empty() || !platform::resolve_dos_path(dos_directory, host) || host.empty()) return {};
    if (host.back() != '/') host += '/';
    return host;
}

bool lock_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
    }
    return true;
}

// Another node's lock is looked at again this often while it is waited for.
constexpr int lock_retry_ms = 250;

}  // namespace

int node() { return bbs::session().NodeNumber; }

std::string system_directory() {
    const std::string dir = host_directory(bbs::config().SystemDirectory);
    return dir.empty() ? program_directory() : dir;
}

std::string program_directory() {
    const std::string dir = host_directory(bbs::session().program_directory);
    return dir.empty() ? "./" : dir;
}

bool send_to_node(int to, std::string_view text) {
    if (to < 1 || to > 255) return false;
    const std::string name = term::term_node_message_file(static_cast<uint8_t>(to));
    platform::text_file f;
    int r = platform::text_append_or_create(f, name);
    if (r == platform::io_ok) r = platform::text_write_line(f, text);
    if (r == platform::io_ok) r = platform::text_close(f);
    if (r != platform::io_ok) {
        bbs::log_line("Cannot leave a message for node " + common::int_to_text(to) + ": " +
                      platform::dos_failure_text());
        return false;
    }
    return true;
}

void show_node_messages() { term::term_show_node_messages(); }

struct node_lock::file {
    platform::dos_file f;
};

node_lock::node_lock(std::string_view name, int wait_seconds) {
    if (!lock_name(name)) {
        bbs::log_line("No such lock name: '" + std::string(name) + "'");
        return;
    }
    const std::string path = system_directory() + std::string(name) + ".LCK";
    {
        // The lock file is made once and stays: removing it would let a
        // node that waits lock a file nobody else sees any more.
        platform::text_file t;
        if (platform::text_append_or_create(t, path) != platform::io_ok) {
            bbs::log_line("Cannot make the lock file " + path + ": " + platform::dos_failure_text());
            return;
        }
    }
    auto held = std::make_unique<file>();
    for (int waited = 0;; waited += lock_retry_ms) {
        if (platform::dos_open(held->f, path, platform::open_read_write | platform::share_deny_all) ==
            platform::io_ok) {
            file_ = std::move(held);
            return;
        }
        if (!platform::dos_last_failure().locked || waited >= wait_seconds * 1000) {
            bbs::log_line("Cannot lock " + path + ": " + platform::dos_last_failure().reason);
            return;
        }
        supervise::supervised_delay(lock_retry_ms);
    }
}

node_lock::~node_lock() = default;

bool node_lock::held() const { return file_ != nullptr; }

}  // namespace velk::kit
