// Counts the blocks the link writes while the counter lives: a flush with
// bytes queued since the last. The serial slots found before carry the bytes
// on and come back when the counter ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"
#include "tests/support/slot_override.h"

namespace test_support {

class block_counter {
public:
    static inline int blocks = 0;

    block_counter() : serial_(velk::platform::pc.serial) {
        blocks = 0;
        dirty_ = false;
        real_ = &serial_.found();
        velk::platform::pc.serial.send = send;
        velk::platform::pc.serial.flush = flush;
    }
    ~block_counter() { real_ = nullptr; }
    block_counter(const block_counter&) = delete;
    block_counter& operator=(const block_counter&) = delete;

private:
    static void send(const uint8_t* b, size_t n) {
        dirty_ = true;
        real_->send(b, n);
    }
    static void flush() {
        if (dirty_) ++blocks;
        dirty_ = false;
        if (real_->flush) real_->flush();
    }

    static inline bool dirty_ = false;
    static inline const velk::platform::serial_slots* real_ = nullptr;
    slot_override<velk::platform::serial_slots> serial_;
};

}  // namespace test_support
