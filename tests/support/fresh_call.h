// Each test plays its part of a call on a call of its own: fresh_call makes a
// new call object of the layer the test needs, after the one made before is
// gone, so no test sees what another left behind.
#pragma once
#include <memory>

namespace velk_test {

template <class Call>
std::unique_ptr<Call>& test_call() {
    static std::unique_ptr<Call> call;
    return call;
}

template <class Call>
Call& fresh_call() {
    std::unique_ptr<Call>& call = test_call<Call>();
    call.reset();
    call = std::make_unique<Call>();
    return *call;
}

}  // namespace velk_test
