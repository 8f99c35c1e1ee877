// The owner of a descriptor: whichever owner holds it last closes it, once,
// and an owner that gave it up never closes the number again, even when
// another file has been given that number meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <type_traits>
#include <utility>

#include "posix/unique_fd.h"
#include "tests/support/open_files.h"

using velk::platform::unique_fd;
using test_support::descriptor_open;

namespace {

static_assert(!std::is_copy_constructible_v<unique_fd> && !std::is_copy_assignable_v<unique_fd>);
static_assert(std::is_nothrow_move_constructible_v<unique_fd> && std::is_nothrow_move_assignable_v<unique_fd>);

int new_descriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Another file under the number fd, which must be free.
int take_number(int fd) { return fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, fd); }

TEST(UniqueFd, TheLastOwnerClosesTheDescriptor) {
    // Each way leaves the descriptor with the last owner, which is returned
    // still holding it; every owner before it must hold nothing.
    struct way {
        const char* what;
        unique_fd (*hand_on)(int fd);
    };
    const way ways[] = {
        {"kept", [](int fd) { return unique_fd(fd); }},
        {"moved into a new owner",
         [](int fd) {
             unique_fd first(fd);
             unique_fd second(std::move(first));
             EXPECT_FALSE(first.valid());
             return second;
         }},
        {"moved onto an owner that held another",
         [](int fd) {
             const int other = new_descriptor();
             unique_fd first(fd), second(other);
             second = std::move(first);
             EXPECT_FALSE(first.valid());
             EXPECT_FALSE(descriptor_open(other));
             return second;
         }},
        {"moved onto itself",
         [](int fd) {
             unique_fd first(fd);
             unique_fd& same = first;
             first = std::move(same);
             return first;
         }},
        {"reset from another to it, then to it again",
         [](int fd) {
             const int other = new_descriptor();
             unique_fd first(other);
             first.reset(fd);
             EXPECT_FALSE(descriptor_open(other));
             first.reset(fd);
             return first;
         }},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        const int fd = new_descriptor();
        ASSERT_GE(fd, 0);
        {
            unique_fd last = w.hand_on(fd);
            EXPECT_EQ(last.get(), fd);
            EXPECT_TRUE(descriptor_open(fd));
        }
        EXPECT_FALSE(descriptor_open(fd));
    }
}

TEST(UniqueFd, AnOwnerThatGaveItsDescriptorUpNeverClosesTheNumber) {
    struct way {
        const char* what;
        void (*give_up)(unique_fd& owner);  // the descriptor is closed afterwards
    };
    const way ways[] = {
        {"closed by hand", [](unique_fd& owner) { EXPECT_EQ(owner.close(), 0); }},
        {"reset", [](unique_fd& owner) { owner.reset(); }},
        {"released", [](unique_fd& owner) { close(owner.release()); }},
        {"moved away", [](unique_fd& owner) { unique_fd gone(std::move(owner)); }},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        const int fd = new_descriptor();
        ASSERT_GE(fd, 0);
        int other = -1;
        {
            unique_fd owner(fd);
            w.give_up(owner);
            EXPECT_EQ(owner.get(), -1);
            EXPECT_FALSE(descriptor_open(fd));
            other = take_number(fd);
            ASSERT_EQ(other, fd);
            EXPECT_EQ(owner.close(), 0);
        }
        EXPECT_TRUE(descriptor_open(other));
        close(other);
    }
}

}  // namespace
