/*
 * Checks which records are served when several calls overlap in time. A call object puts its own
 * number into both of its records, so the number read back shows which call is on top. The
 * parameterised test makes calls 1 to n, destroys them in a listed order and compares with the
 * newest survivor after each end; the death tests cover asking when no call is alive. What is
 * served outlives the single statement that made the call, so a test must let its calls end before
 * another one starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/served.h"

using namespace velk;

namespace {

struct probe_record {
    int call = 0;
};
struct other_record {
    int call = 0;
};

struct probe_call : common::records<probe_record, other_record> {
    explicit probe_call(int n) {
        own<probe_record>().call = n;
        own<other_record>().call = n;
    }
};

TEST(ServedDeathTest, NothingServedStopsNamingTheRecord) {
    EXPECT_DEATH(common::served<probe_record>(), "probe_record asked for while no call is served");
}

TEST(ServedDeathTest, AfterTheLastCallEndsNothingIsServed) {
    { probe_call c(1); }
    EXPECT_DEATH(common::served<other_record>(), "other_record");
}

// Calls 1..n are made in turn, then end in the given order; after each end
// the newest call still alive is the one served, for every record it holds.
struct ending {
    const char* name;
    std::vector<int> order;
};

class ServedOrder : public testing::TestWithParam<ending> {};

TEST_P(ServedOrder, TheNewestLiveCallIsServed) {
    const std::vector<int>& order = GetParam().order;
    std::vector<std::unique_ptr<probe_call>> calls;
    for (size_t n = 1; n <= order.size(); ++n) {
        calls.push_back(std::make_unique<probe_call>(static_cast<int>(n)));
        EXPECT_EQ(common::served<probe_record>().call, static_cast<int>(n));
    }
    for (int n : order) {
        calls[static_cast<size_t>(n - 1)].reset();
        // Calls are numbered from 1, which leaves 0 free to mean that none is alive. With the
        // order {2, 3, 1}, ending 2 leaves 3 as the newest, ending 3 leaves 1, and ending 1 leaves
        // 0.
        int newest = 0;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i]) newest = static_cast<int>(i + 1);
        // served() would stop the process with no call alive, so the empty state is checked below
        // through the pointer, which is null then.
        if (newest == 0) break;
        EXPECT_EQ(common::served<probe_record>().call, newest) << "after call " << n << " ended";
        EXPECT_EQ(common::served<other_record>().call, newest) << "after call " << n << " ended";
    }
    EXPECT_EQ(common::serve<probe_record>::served(), nullptr);
    EXPECT_EQ(common::serve<other_record>::served(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endings, ServedOrder,
                         testing::Values(ending{"NewerEndsFirst", {2, 1}}, ending{"OlderEndsFirst", {1, 2}},
                                         ending{"NestedThree", {3, 2, 1}}, ending{"MiddleEndsFirst", {2, 3, 1}},
                                         ending{"OldestEndsFirst", {1, 3, 2}}, ending{"InMakingOrder", {1, 2, 3}}),
                         [](const testing::TestParamInfo<ending>& i) { return std::string(i.param.name); });

// A call made after an older one ended out of turn still serves on top.
TEST(ServedOrder, ANewCallAfterAnOutOfTurnEndIsServed) {
    auto first = std::make_unique<probe_call>(1);
    auto second = std::make_unique<probe_call>(2);
    first.reset();
    {
        probe_call third(3);
        EXPECT_EQ(common::served<probe_record>().call, 3);
    }
    EXPECT_EQ(common::served<probe_record>().call, 2);
}

}  // namespace
