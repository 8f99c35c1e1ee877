// Every test starts on a call of its own: before each test a fresh call object
// of the layer its test program stands on is made (VELK_TEST_CALL), and after
// the test it is gone again. Fixtures set up the caller on it; none resets
// what another test left.
#include <gtest/gtest.h>

#include VELK_TEST_CALL_HEADER
#include "tests/support/fresh_call.h"

namespace {

class call_per_test : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { velk_test::fresh_call<VELK_TEST_CALL>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { velk_test::test_call<VELK_TEST_CALL>().reset(); }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new call_per_test);
    return true;
}();

}  // namespace
