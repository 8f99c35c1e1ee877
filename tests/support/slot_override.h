// A machine slot (one pc slot, a group such as pc or pc.serial, a device
// record) given a test's filling while the override lives; the filling found
// before comes back when it ends, also when a failed assertion ends the test
// early.
#pragma once
#include <utility>

namespace test_support {

template <class Slot>
class slot_override {
public:
    slot_override(Slot& slot, Slot filling) : slot_(slot), found_(slot) { slot_ = std::move(filling); }
    // Keeps what is there: the test changes part of the slot itself, and the
    // whole comes back.
    explicit slot_override(Slot& slot) : slot_(slot), found_(slot) {}
    ~slot_override() { slot_ = found_; }
    slot_override(const slot_override&) = delete;
    slot_override& operator=(const slot_override&) = delete;

    // The filling found before, for a test's filling that passes on.
    const Slot& found() const { return found_; }

private:
    Slot& slot_;
    Slot found_;
};

}  // namespace test_support
