// The user store on a real SQLite file: records whole across processes,
// the schema's version, and the password hashes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "server/password.h"
#include "server/store.h"
#include "tests/server/postgres_run.h"
#include "tests/support/files.h"

using namespace velk::server;

namespace {

// Every store test runs on an SQLite file and on a real PostgreSQL server.
class Store : public testing::TestWithParam<const char*> {
protected:
    // One PostgreSQL server serves the whole suite, and each test asks it for a database of its
    // own, so records do not carry over.
    static void SetUpTestSuite() { postgres = new server_test::postgres_run; }
    static void TearDownTestSuite() {
        delete postgres;
        postgres = nullptr;
    }
    void SetUp() override {
        if (std::string(GetParam()) == "postgres") {
            // Skipping in SetUp() keeps the test body from running, so where is not used while
            // still empty.
            if (!postgres->ready()) GTEST_SKIP() << postgres->why_not();
            where = postgres->fresh_database();
        } else {
            where = dir / "users.db";
        }
    }
    static server_test::postgres_run* postgres;
    test_support::temp_dir dir;
    std::string where;
};
server_test::postgres_run* Store::postgres = nullptr;
INSTANTIATE_TEST_SUITE_P(Both, Store, testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

user_record caller(const std::string& name, const std::string& tag = "") {
    user_record u;
    u.name = name;
    u.bbs_tag = tag;
    u.security = 10;
    u.minutes_per_day = 60;
    u.location = "Loopback";
    return u;
}

TEST_P(Store, KeepsUsersApartByTagAndRefusesATakenNameInAnyCase) {
    auto store = open_store(where);
    ASSERT_TRUE(store->add_user(caller("Ena Tester")));
    EXPECT_FALSE(store->add_user(caller("ENA TESTER")));
    auto tagged = store->add_user(caller("Ena Tester", "DP"));
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->bbs_tag, "DP");
    // The lookup ignores case as well, and an empty tag means the untagged user only: the two Ena
    // Testers stay separate records.
    auto found = store->find_user("", "ena tester");
    ASSERT_TRUE(found);
    EXPECT_NE(found->id, tagged->id);
    EXPECT_EQ(found->location, "Loopback");
    EXPECT_FALSE(store->find_user("XX", "Ena Tester"));
}

TEST_P(Store, ACallCountsAndItsMinutesStartAfreshOnANewDay) {
    auto store = open_store(where);
    const int64_t id = store->add_user(caller("Ena Tester"))->id;
    const int64_t first = *store->begin_call(id, "velk", 1, 1000, false);
    store->end_call(first, id, {.minutes_used = 7, .security = 0, .day = "2026-12-20", .ended = 1400});
    auto u = store->find_user("", "Ena Tester");
    EXPECT_EQ(u->times_called, 1);
    EXPECT_EQ(u->minutes_used_today, 7);
    EXPECT_EQ(u->security, 0);  // the door locked the caller out
    EXPECT_EQ(u->first_call, 1000);
    const int64_t second = *store->begin_call(id, "velk", 2, 90000, false);
    // An empty security leaves the stored level alone, whereas the 0 above replaced 10. The new
    // day drops the 7 minutes already used, so the total becomes 3 and not 10.
    store->end_call(second, id, {.minutes_used = 3, .security = {}, .day = "2026-12-21", .ended = 90100});
    u = store->find_user("", "Ena Tester");
    EXPECT_EQ(u->minutes_used_today, 3);
    EXPECT_EQ(u->used_day, "2026-12-21");
    EXPECT_EQ(u->first_call, 1000);
    // last_call is the start of the latest call, 90000, not its end, 90100.
    EXPECT_EQ(u->last_call, 90000);
    EXPECT_EQ(u->security, 0);
}

// Every node is a process with its own connection; 32 calls of one caller
// ending at the same moment must all be counted.
TEST_P(Store, ThirtyTwoCallsEndingAtOnceAreAllKept) {
    const std::string path = where;
    // No store stays open across fork(): each child opens its own, since an SQLite connection must
    // not be carried into a child process.
    const int64_t id = open_store(path)->add_user(caller("Ena Tester"))->id;
    constexpr int calls = 32;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> nodes;
    for (int n = 1; n <= calls; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's own copy of the write end has to go, or its read() would never see end
            // of file and the children would hang.
            close(go[1]);
            int ok = 1;
            try {
                // Opened before the read, so that only the begin and end of the calls compete, not
                // the opening.
                auto store = open_store(path);
                char c;
                (void)!read(go[0], &c, 1);  // all start together
                const int64_t call = *store->begin_call(id, "velk", n, 1000 + n, false);
                store->end_call(call, id, {.minutes_used = 2, .security = {}, .day = "2026-12-21", .ended = 2000 + n});
                ok = 0;
            } catch (const store_error&) {
            }
            // _exit() skips the destructors and exit handlers inherited from the parent; the
            // temporary folder is still needed by the other processes.
            _exit(ok);
        }
        nodes.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // end of file releases every node at once
    for (pid_t pid : nodes) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = open_store(path);
    auto u = store->find_user("", "Ena Tester");
    EXPECT_EQ(u->times_called, calls);
    // Each call adds 2 minutes on the same day, so 32 calls give 64; a lost update would give
    // less.
    EXPECT_EQ(u->minutes_used_today, 2 * calls);
    // The calls start at 1001 to 1032 and finish in no fixed order, so only the range of last_call
    // is certain.
    EXPECT_GE(u->last_call, 1001);
    EXPECT_LE(u->last_call, 1000 + calls);
    if (std::string(GetParam()) != "sqlite") return;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*), COUNT(DISTINCT node) FROM calls WHERE ending = 'door ended'", -1, &s,
                       nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), calls);
    EXPECT_EQ(sqlite3_column_int(s, 1), calls);
    sqlite3_finalize(s);
    // WAL mode is kept in the file, so this new connection reads what the store set.
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// One caller on one node at a time when the server asks for it: a second
// call waits for the first to end; a call left running by a dead server
// for a day does not count.
TEST_P(Store, ASingleCallIsRefusedWhileAnotherRuns) {
    auto store = open_store(where);
    const int64_t id = store->add_user(caller("Ena Tester"))->id;
    const auto first = store->begin_call(id, "velk", 1, 100000, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(store->begin_call(id, "velk", 2, 100010, true));
    store->end_call(*first, id, {.minutes_used = 1, .security = {}, .day = "2026-12-21", .ended = 100020});
    const auto second = store->begin_call(id, "velk", 2, 100030, true);
    ASSERT_TRUE(second);
    // The second call is never ended. One second past stale_call_seconds it no longer blocks a
    // third. The times are arguments, so the test needs no waiting.
    EXPECT_TRUE(store->begin_call(id, "velk", 3, 100030 + stale_call_seconds + 1, true));
}

TEST(StoreFile, AFileOfANewerSchemaOrNoDatabaseAtAllIsRefusedWithTheReason) {
    test_support::temp_dir dir;
    const std::string path = dir / "users.db";
    open_store(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The store has just created this file; raising the version number in its header makes it look
    // like the work of a newer program.
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    try {
        open_store(path);
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const store_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    // 4096 bytes of x lack the SQLite file header, so opening must fail rather than start a new
    // database over them.
    test_support::write_file(dir / "junk.db", std::string(4096, 'x'));
    EXPECT_THROW(open_store(dir / "junk.db"), store_error);
}

TEST_P(Store, FailedLoginsAreCountedWithinTheirWindow) {
    auto store = open_store(where);
    for (int t : {100, 200, 300}) store->note_failure("address:127.0.0.1", t);
    // Only the failures at 200 and 300 lie after 150; the one at 100 falls out. Counts are kept
    // per key, so another key has none.
    EXPECT_EQ(store->failures_since("address:127.0.0.1", 150), 2);
    EXPECT_EQ(store->failures_since("name:ena tester", 0), 0);
    store->clear_failures("address:127.0.0.1");
    EXPECT_EQ(store->failures_since("address:127.0.0.1", 0), 0);
}

TEST(Password, IsKeptAsASaltedYescryptHash) {
    const std::string a = hash_password("towel42"), b = hash_password("towel42");
    ASSERT_TRUE(a.starts_with("$y$")) << a;
    // A new salt each time makes two hashes of one password differ, so a password cannot be
    // checked by comparing fresh hashes; password_matches() needs the stored one.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("towel42"), std::string::npos);
    EXPECT_TRUE(password_matches("towel42", a));
    for (const char* wrong : {"towel43", "", "Towel42"}) EXPECT_FALSE(password_matches(wrong, a)) << wrong;
    EXPECT_FALSE(password_matches("towel42", ""));
    // Neither an empty hash nor "*0", a mark crypt() returns on failure, may match a password.
    EXPECT_FALSE(password_matches("towel42", "*0"));
}

}  // namespace
