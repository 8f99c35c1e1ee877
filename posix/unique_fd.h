// The one owner of a POSIX descriptor: it closes what it holds when it goes
// (also when a halt unwinds past it), hands it on when moved, and is never
// copied, so no descriptor is closed twice or left behind.
#pragma once

namespace velk::platform {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it; the owner is empty after.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes now, for an owner that reports how the close went: close()'s
    // result (0, or -1 with errno set); the owner is empty after, whatever
    // the result.
    int close() noexcept;

private:
    int fd_ = -1;
};

}  // namespace velk::platform
