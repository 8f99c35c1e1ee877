// Another process that takes hold of a file (opens it with a sharing mode,
// locks it) and keeps it until released or gone out of scope, as another
// node or the BBS itself would while the test's own process tries the file.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "posix/dosfile.h"

namespace test_support {

class child_hold {
public:
    // take runs in the child and says whether it got hold; whatever it opens
    // stays open until the child is released.
    explicit child_hold(const std::function<bool()>& take) {
        int ready[2], release[2];
        if (pipe(ready) != 0) return;
        if (pipe(release) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            const char ok = take() ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_fd_ = release[1];
        char ok = 'n';
        if (pid_ > 0) (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        held = ok == 'y';
    }

    child_hold(const child_hold&) = delete;
    child_hold& operator=(const child_hold&) = delete;

    // Lets go: the child ends, and with it whatever it held.
    void release() {
        if (release_fd_ >= 0) close(release_fd_);
        release_fd_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    ~child_hold() { release(); }

    bool held = false;

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
};

// Another process keeping the file open with a DOS sharing mode.
struct dos_holder : child_hold {
    dos_holder(const std::string& name, uint8_t mode)
        : child_hold([&] {
              velk::platform::dos_file f;
              if (velk::platform::dos_open(f, name, mode) != velk::platform::io_ok) return false;
              f.fd.release();  // the child keeps it until it ends
              return true;
          }) {}
};

}  // namespace test_support
