// velk-server end to end: the real server, the real door, callers on
// loopback telnet and rlogin, the record in the real SQLite file.
#include <gtest/gtest.h>

#include <thread>

#include "server/password.h"
#include "server/store.h"
#include "tests/server/postgres_run.h"
#include "tests/server/server_run.h"

using namespace server_test;

namespace {

// A caller already registered, for the tests that are not about registering.
void add_caller(const server_run& s, const std::string& name, const std::string& password) {
    velk::server::user_record u;
    u.name = name;
    u.password_hash = velk::server::hash_password(password);
    u.security = 10;
    u.minutes_per_day = 60;
    // A fatal assertion in a helper returns only from the helper: when the name is taken, the test
    // is marked failed but goes on.
    ASSERT_TRUE(velk::server::open_store(s.db)->add_user(u));
}

// Each wait_for() begins after the previous match, so the prompts must be awaited in the order the
// server sends them.
TEST(Server, ATelnetCallerRegistersPlaysTheDoorAndTheRecordIsBackInTheStore) {
    server_run s;
    ASSERT_TRUE(s.start("")) << s.log_text();
    caller c(s.telnet_port);
    c.tell_terminal(80, 25, "ANSI");
    ASSERT_TRUE(c.wait_for("Name (NEW to register): ")) << c.got;
    c.send("new\r");
    ASSERT_TRUE(c.wait_for("Name: "));
    c.send("Ena Tester\r");
    ASSERT_TRUE(c.wait_for("Password (at least 6 characters): "));
    c.send("towel42\r");
    ASSERT_TRUE(c.wait_for("Password again: "));
    c.send("towel42\r");
    ASSERT_TRUE(c.wait_for("Where are you calling from? "));
    c.send("Loopback\r");
    // One door: straight into it.
    ASSERT_TRUE(c.wait_for("Your Choise ?")) << c.got;
    c.send("q");
    ASSERT_TRUE(c.wait_for("Goodbye.")) << c.got;
    EXPECT_TRUE(c.wait_closed());
    EXPECT_EQ(c.got.find("towel42"), std::string::npos) << "the password was echoed";

    // The hang-up alone does not prove that the record is written, so the ending is polled for;
    // the single queries after it rely on the finished record.
    ASSERT_TRUE(eventually([&] { return s.query("SELECT ending FROM calls") == "door ended"; })) << s.log_text();
    EXPECT_EQ(s.query("SELECT times_called FROM users WHERE name = 'Ena Tester'"), "1");
    EXPECT_EQ(s.query("SELECT location FROM users"), "Loopback");
    EXPECT_EQ(s.query("SELECT security FROM users"), "10");
    EXPECT_EQ(s.query("SELECT screen_rows || 'x' || emulation FROM users"), "25xansi");
    EXPECT_EQ(s.query("SELECT node || ' ' || door FROM calls"), "1 velk");
    EXPECT_TRUE(s.query("SELECT password_hash FROM users").starts_with("$y$"));
    EXPECT_EQ(s.log_text().find("towel42"), std::string::npos) << "the password is in the log";
    EXPECT_FALSE(std::filesystem::exists(s.tmp / "nodes/node1")) << "the node directory stays";
}

TEST(Server, TwoRloginCallersGetNodesOneAndTwoAndTheSysopSeesBoth) {
    server_run s;
    ASSERT_TRUE(s.start("")) << s.log_text();
    caller a(s.rlogin_port), b(s.rlogin_port);
    // The rlogin user field carries a tag in brackets before the name, and the terminal field
    // names the door after xtrn=, so the call reaches the door without any prompt being answered.
    a.rlogin("[DP]Ena Tester", "xtrn=velk/38400");
    ASSERT_TRUE(a.wait_for("Your Choise ?")) << a.got << s.log_text();
    b.rlogin("[DP]Ford Prefect", "xtrn=velk/38400");
    ASSERT_TRUE(b.wait_for("Your Choise ?")) << b.got << s.log_text();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        // Standard output already holds the pipe, so the pipe's own descriptors can go, and with
        // them the copies of the callers' sockets inherited by this child.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        // dir must live until execle(), since env keeps only a pointer into it.
        const std::string dir = "VELK_SYSOP_DIR=" + s.consoles;
        const char* env[] = {"PATH=/usr/bin:/bin", dir.c_str(), nullptr};
        execle(sysop_program.c_str(), "velk-sysop", nullptr, env);
        _exit(127);
    }
    // The parent gives up its write end; otherwise the read loop below would never see end of
    // file.
    close(out[1]);
    std::string listed;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) listed.append(buf, static_cast<size_t>(n));
    close(out[0]);
    // Reaped only after the pipe is drained: waiting first could block for good if the listing
    // filled the pipe.
    waitpid(pid, nullptr, 0);
    EXPECT_NE(listed.find("1    Ena Tester"), std::string::npos) << listed;
    EXPECT_NE(listed.find("2    Ford Prefect"), std::string::npos) << listed;

    a.send("q");
    b.send("q");
    EXPECT_TRUE(a.wait_closed());
    EXPECT_TRUE(b.wait_closed());
    ASSERT_TRUE(eventually([&] { return s.query("SELECT COUNT(*) FROM calls WHERE ending = 'door ended'") == "2"; }));
    EXPECT_EQ(s.query("SELECT group_concat(bbs_tag || ':' || name, ',') FROM users"), "DP:Ena Tester,DP:Ford Prefect");
}

TEST(Server, ACallerPastTheLastNodeOrTheAddressLimitIsToldAndHungUp) {
    const std::pair<const char*, const char*> rows[] = {
        {"nodes = 1", "The server is busy: all 1 nodes are in use."},
        {"per-address = 1", "Too many calls from your address at once."},
    };
    for (const auto& [setting, told] : rows) {
        server_run s;
        // The sleep outlasts the waits in this test, so the door keeps its node until the server
        // is stopped.
        ASSERT_TRUE(s.start(setting, "[door hang]\ncommand = /bin/sleep 600\nlink = stdio\n")) << s.log_text();
        caller first(s.rlogin_port);
        first.rlogin("Ena Tester", "xtrn=hang");
        // The second caller may come only once the first call is on record as running; before that
        // the place might still be free.
        ASSERT_TRUE(eventually([&] { return s.query("SELECT ending FROM calls") == "running"; })) << s.log_text();
        // This caller uses telnet while the first used rlogin: both limits count calls over the
        // two listeners together. It sends nothing, so the refusal comes before any login.
        caller second(s.telnet_port);
        EXPECT_TRUE(second.wait_for(told)) << second.got;
        EXPECT_TRUE(second.wait_closed());
    }
}

TEST(Server, StoppingTheServerEndsTheDoorsAndKeepsTheRecords) {
    server_run s;
    ASSERT_TRUE(s.start("", "[door hang]\ncommand = /bin/sleep 600\nlink = stdio\n")) << s.log_text();
    caller in_door(s.rlogin_port), logging_in(s.telnet_port);
    in_door.rlogin("Ena Tester", "xtrn=hang");
    ASSERT_TRUE(eventually([&] { return s.query("SELECT ending FROM calls") == "running"; })) << s.log_text();
    ASSERT_TRUE(logging_in.wait_for("Name (NEW to register): "));
    // stop() returns after the server process is reaped, so the checks below need no polling.
    // query() opens the SQLite file itself and works without the server.
    s.stop();
    EXPECT_EQ(s.query("SELECT ending FROM calls"), "door ended by the server");
    EXPECT_TRUE(logging_in.wait_for("The server is going down.")) << logging_in.got;
    EXPECT_TRUE(logging_in.wait_closed());
    EXPECT_FALSE(std::filesystem::exists(s.tmp / "nodes/node1"));
}

TEST(Server, ACallerWhoDoesNotLogInInTimeIsHungUp) {
    server_run s;
    ASSERT_TRUE(s.start("login-seconds = 5")) << s.log_text();
    caller c(s.telnet_port);
    ASSERT_TRUE(c.wait_for("Name (NEW to register): "));
    c.send("Ena");  // and nothing more
    EXPECT_TRUE(c.wait_for("Time to log in is up. Goodbye.", 30s)) << c.got;
    EXPECT_TRUE(c.wait_closed());
    EXPECT_NE(s.log_text().find("no login within 5 s"), std::string::npos) << s.log_text();
}

TEST(Server, ADoorThatHangsAfterItsCallerDroppedIsEnded) {
    server_run s;
    ASSERT_TRUE(s.start("", "[door hang]\ncommand = /bin/sleep 600\nlink = stdio\n")) << s.log_text();
    caller c(s.rlogin_port);
    c.rlogin("Ena Tester", "xtrn=hang");
    ASSERT_TRUE(eventually([&] { return s.query("SELECT ending FROM calls") == "running"; })) << s.log_text();
    // Shows that no_calls() does see this call's process, which gives the later wait for true its
    // meaning.
    EXPECT_FALSE(s.no_calls());
    // sleep does not read its input and cannot notice the hang-up, so the server has to end it.
    // start() sets hangup-grace = 1, which keeps this short.
    c.hang_up();
    ASSERT_TRUE(eventually([&] { return s.query("SELECT ending FROM calls") == "door ended by the server"; }))
        << s.log_text();
    // Checked once, without waiting: the node directory must be removed before the ending is
    // written to the store.
    EXPECT_FALSE(std::filesystem::exists(s.tmp / "nodes/node1"));
    // The node is free again once the call's process is gone.
    ASSERT_TRUE(eventually([&] { return s.no_calls(); }));
    caller next(s.rlogin_port);
    next.rlogin("Ena Tester", "xtrn=hang");
    // Two rows for node 1, the dropped call and this one, show that the new call got the old node
    // and not node 2.
    EXPECT_TRUE(eventually([&] { return s.query("SELECT COUNT(*) FROM calls WHERE node = 1") == "2"; }));
}

TEST(Server, WrongPasswordsAreLimitedPerAddressAcrossCalls) {
    server_run s;
    ASSERT_TRUE(s.start("login-tries = 2")) << s.log_text();
    add_caller(s, "Ena Tester", "towel42");
    {
        caller c(s.telnet_port);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(c.wait_for("Name (NEW to register): ")) << c.got;
            c.send("Ena Tester\r");
            ASSERT_TRUE(c.wait_for("Password: "));
            c.send("wrong\r");
            ASSERT_TRUE(c.wait_for("Wrong name or password.")) << c.got;
        }
        // With login-tries = 2 the second failure is the last: the server ends the call instead of
        // asking a third time.
        EXPECT_TRUE(c.wait_for("Too many failed logins")) << c.got;
        EXPECT_TRUE(c.wait_closed());
    }
    // The right password does not help from here now.
    caller again(s.telnet_port);
    EXPECT_TRUE(again.wait_for("Too many failed logins")) << again.got;
    EXPECT_TRUE(again.wait_closed());
    EXPECT_EQ(again.got.find("Password:"), std::string::npos);
    EXPECT_NE(s.log_text().find("too many failed logins"), std::string::npos);
}

TEST(Server, AMegabyteLoginLineIsRefusedAndTheCallEndedCleanly) {
    server_run s;
    ASSERT_TRUE(s.start("")) << s.log_text();
    caller c(s.telnet_port);
    ASSERT_TRUE(c.wait_for("Name (NEW to register): "));
    // The flood needs its own thread: if the server stops reading, send() can block, and meanwhile
    // the main thread must read the refusal. Sixteen chunks of 65536 bytes make 1 MiB with no line
    // end. The descriptor is copied into the lambda, so c must stay open until the join.
    std::thread flood([fd = c.fd] {
        const std::string chunk(65536, 'A');
        for (int i = 0; i < 16; ++i)
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    });
    // An ASSERT here could return from the test with the thread still joinable, and its destructor
    // would then terminate the whole test program.
    EXPECT_TRUE(c.wait_for("That line is too long (at most 80 characters). Goodbye.")) << c.got.size();
    EXPECT_TRUE(c.wait_closed());
    flood.join();
    EXPECT_LT(c.got.size(), 4096u) << "the line was echoed past its limit";
    // The server goes on.
    caller next(s.telnet_port);
    EXPECT_TRUE(next.wait_for("Name (NEW to register): "));
}

TEST(Server, TheCallersWindowSizeReachesTheDoor) {
    server_run s;
    // With more than one door the server shows a menu instead of entering the door directly. The
    // size door prints the two bytes at offset 389 of its drop file as one unsigned number.
    ASSERT_TRUE(s.start("", "[door size]\ncommand = /usr/bin/od -An -tu2 -j389 -N2 {drop}\nlink = stdio\n"
                            "drop = exitinfo\n[door env]\ncommand = /usr/bin/env\nlink = stdio\n"
                            "[door id]\ncommand = /usr/bin/id -u\nlink = stdio\n"))
        << s.log_text();
    add_caller(s, "Ena Tester", "towel42");
    caller c(s.telnet_port);
    c.tell_terminal(132, 50, "XTERM");
    ASSERT_TRUE(c.wait_for("Name (NEW to register): "));
    c.send("Ena Tester\r");
    ASSERT_TRUE(c.wait_for("Password: "));
    c.send("towel42\r");
    ASSERT_TRUE(c.wait_for("Your choice: ")) << c.got;
    c.send("size\r");
    // The menu's prompt returns after the door ends, so finding it again means the door's output
    // is complete in got.
    ASSERT_TRUE(c.wait_for("Your choice: ")) << c.got;
    EXPECT_NE(c.got.find(" 50\n"), std::string::npos) << c.got;  // the drop file's screen length
    c.send("env\r");
    ASSERT_TRUE(c.wait_for("Your choice: "));
    EXPECT_NE(c.got.find("LINES=50\n"), std::string::npos) << c.got;
    EXPECT_NE(c.got.find("COLUMNS=132\n"), std::string::npos);
    EXPECT_NE(c.got.find("TERM=ansi\n"), std::string::npos);
    // Started as root, the server runs its doors as the configured user.
    c.send("id\r");
    ASSERT_TRUE(c.wait_for("Your choice: "));
    // start() sets door-user = nobody only for root, and 65534 is the user id expected for it;
    // otherwise doors keep the tester's own id. The newline before the number stops a match on the
    // tail of a longer one, such as 165534.
    EXPECT_NE(c.got.find(geteuid() == 0 ? "\n65534\n" : "\n" + std::to_string(geteuid()) + "\n"), std::string::npos)
        << c.got;
    c.send("q\r");
    EXPECT_TRUE(c.wait_closed());
}

}  // namespace

namespace {

// A caller whose side tells nothing: how it answers the cursor-position
// request decides ANSI or plain, UTF-8 or CP437, and the screen's size.
TEST(Server, TheCursorProbeTellsAnsiFromPlainAndUtf8FromCp437) {
    struct row {
        const char* answer;   // to the two position requests; null: none
        const char* expected[3];
        const char* absent;
        const char* stored;   // what the record remembers
    };
    // An answer is two cursor reports, each ESC [ row ; column R. The first tells the character
    // set by its column: 2 gives UTF-8, 3 gives CP437. The second gives the screen: 40;100 becomes
    // LINES=40, and 30;90 becomes LINES=30 and COLUMNS=90. With no answer the terminal is dumb and
    // no LINES is set.
    const row rows[] = {
        {"\x1b[7;2R\x1b[40;100R", {"TERM=ansi\n", "VELK_CHARSET=utf-8\n", "LINES=40\n"}, nullptr, "ansi utf-8"},
        {"\x1b[7;3R\x1b[30;90R", {"TERM=ansi\n", "COLUMNS=90\n", "LINES=30\n"}, "VELK_CHARSET", "ansi cp437"},
        {nullptr, {"TERM=dumb\n", "PATH=", "DORNODE=1\n"}, "LINES=", "plain cp437"},
    };
    for (const row& r : rows) {
        server_run s;
        ASSERT_TRUE(s.start("", "[door env]\ncommand = /usr/bin/env\nlink = stdio\n")) << s.log_text();
        add_caller(s, "Ena Tester", "towel42");
        caller c(s.telnet_port);
        c.send("\xff\xfc\x1f\xff\xfc\x18");  // WONT NAWS, WONT TERMINAL-TYPE
        ASSERT_TRUE(c.wait_for("\x1b[6n"));
        // In the silent row the name prompt comes only once the server gives up waiting; start()
        // sets probe-ms = 300.
        if (r.answer) c.send(r.answer);
        ASSERT_TRUE(c.wait_for("Name (NEW to register): ")) << c.got;
        c.send("Ena Tester\r");
        ASSERT_TRUE(c.wait_for("Password: "));
        c.send("towel42\r");
        ASSERT_TRUE(c.wait_for("Your choice: ")) << c.got;
        c.send("env\r");
        ASSERT_TRUE(c.wait_for("Your choice: "));
        for (const char* e : r.expected) EXPECT_NE(c.got.find(e), std::string::npos) << e << "\n" << c.got;
        if (r.absent) {
            EXPECT_EQ(c.got.find(r.absent), std::string::npos) << c.got;
        }
        c.send("q\r");
        EXPECT_TRUE(c.wait_closed());
        EXPECT_EQ(s.query("SELECT emulation || ' ' || charset FROM users"), r.stored);
    }
}

}  // namespace

namespace {

// The result is empty when the connection or the statement fails or no row is found. libpq
// normally gives a connection object even on failure, so PQexec() and PQfinish() can follow
// without a check.
std::string pg_query(const std::string& connection, const std::string& sql) {
    PGconn* c = PQconnectdb(connection.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    return out;
}

// Two servers on one PostgreSQL database: one user base, the minutes of
// a caller's calls on both added up, and the caller on one node at a time.
TEST(Server, TwoServersOnOnePostgresDatabaseShareTheCallers) {
    // Declared before the servers so that it is destroyed after them: both stop while the database
    // is still there.
    postgres_run pg;
    if (!pg.ready()) GTEST_SKIP() << pg.why_not();
    const std::string db = pg.fresh_database();
    const std::string doors =
        "[door minute]\ncommand = /bin/sleep 1\nlink = stdio\n[door hang]\ncommand = /bin/sleep 600\nlink = stdio\n";
    server_run a, b;
    // Must precede start(), which writes db into the configuration. From here query() no longer
    // fits, as it opens db as an SQLite file; pg_query() takes its place.
    a.db = b.db = db;
    ASSERT_TRUE(a.start("one-call-per-user = yes", doors)) << a.log_text();
    ASSERT_TRUE(b.start("one-call-per-user = yes", doors)) << b.log_text();
    for (server_run* s : {&a, &b}) {
        caller c(s->rlogin_port);
        c.rlogin("[DP]Ena Tester", "xtrn=minute");
        // Waiting for the close keeps the calls one after another; if they overlapped,
        // one-call-per-user would refuse the second.
        EXPECT_TRUE(c.wait_closed()) << c.got;
    }
    const std::string calls = "SELECT COUNT(*) FROM calls WHERE ending = 'door ended'";
    ASSERT_TRUE(eventually([&] { return pg_query(db, calls) == "2"; })) << a.log_text() << b.log_text();
    // Each one-second call is charged a whole minute, so there are 1 + 1 = 2 minutes and two
    // calls, one from each server.
    EXPECT_EQ(pg_query(db, "SELECT minutes_used_today || ' ' || times_called FROM users"), "2 2");
    EXPECT_EQ(pg_query(db, "SELECT COUNT(*) FROM users"), "1");

    caller on_a(a.rlogin_port);
    on_a.rlogin("[DP]Ena Tester", "xtrn=hang");
    // The call on a has to be in the shared database before b is tried, since b can learn of it
    // only there.
    ASSERT_TRUE(eventually([&] { return pg_query(db, "SELECT COUNT(*) FROM calls WHERE ending = 'running'") == "1"; }));
    caller on_b(b.rlogin_port);
    on_b.rlogin("[DP]Ena Tester", "xtrn=hang");
    EXPECT_TRUE(on_b.wait_for("You are on line on another node already.")) << on_b.got;
    EXPECT_TRUE(on_b.wait_closed());
    EXPECT_EQ(pg_query(db, "SELECT COUNT(*) FROM calls WHERE ending = 'running'"), "1");
}

}  // namespace
