// One test's BBS: a fresh directory as the current directory, the door's
// records reset, the door's variables unset, standard output captured, a
// fixed clock; everything put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "tests/support/output_redirect.h"
#include "tests/support/slot_override.h"

using namespace velk;

namespace bbs_fixture {

namespace fs = std::filesystem;

inline std::string captured;
inline void capture(std::string_view s) { captured += s; }

inline std::string tool() { return std::string(VELK_BINARY_DIR) + "/tools/velk-bbs"; }

inline std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void write_text(const fs::path& p, const std::string& s) { write_bytes(p, {s.begin(), s.end()}); }

class Bbs : public ::testing::Test {
protected:
    fs::path old_dir;
    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
    std::optional<test_support::output_redirect> output;
    std::optional<test_support::slot_override<decltype(platform::pc.get_time)>> fixed_time;

    void SetUp() override {
        old_dir = fs::current_path();
        char tmpl[] = "/tmp/velk-dropfiles-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::current_path(dir);
        for (const char* name : {"DORINFO", "DORNODE", "RA"}) {
            const char* v = getenv(name);
            saved_env.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        std::memset(&bbs::session().d, 0, sizeof bbs::session().d);
        std::memset(&bbs::config().c, 0, sizeof bbs::config().c);
        output.emplace(capture);
        captured.clear();
        fixed_time.emplace(platform::pc.get_time, [](int& h, int& m, int& s, int& hs) { h = 13, m = 7, s = 42, hs = 0; });
    }

    void TearDown() override {
        fixed_time.reset();
        output.reset();
        for (const auto& [name, value] : saved_env) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    // The directory as the BBS names it: a host path ending in "/".
    std::string sys() const { return dir.string() + "/"; }

    // velk-bbs make into dir (or a sub-directory), with a description.
    bool make(const std::string& description = "", const std::string& sub = "") {
        if (!fs::exists(tool())) return false;
        const fs::path target = sub.empty() ? dir : dir / sub;
        std::string cmd = "'" + tool() + "' make '" + target.string() + "'";
        if (!description.empty()) {
            write_text(dir / "caller.txt", description);
            cmd += " '" + (dir / "caller.txt").string() + "'";
        }
        return std::system(cmd.c_str()) == 0;
    }

    // Runs a door step that must end the program, and gives its exit code.
    template <class F>
    std::optional<int> halts(F step) {
        try {
            step();
        } catch (const platform::halt_request& h) {
            return h.code;
        }
        return std::nullopt;
    }
};

// The drop files in the BBS's system directory, where the door looks first.
class DropFileDir : public Bbs {
protected:
    void SetUp() override {
        Bbs::SetUp();
        bbs::config().SystemDirectory = sys();
    }
};

// A drop file's text: its lines numbered from 1, those in changes replaced,
// each ending in CR LF as BBSes write them.
inline std::string numbered_lines(std::vector<std::string> lines,
                                  std::initializer_list<std::pair<int, std::string>> changes = {}) {
    for (const auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
    std::string file;
    for (const std::string& l : lines) file += l + "\r\n";
    return file;
}

// An ANSI caller, and what a drop file that has no colours, screen length,
// language or date format leaves in the record.
inline void expect_ansi_caller_and_defaults() {
    EXPECT_TRUE(bbs::session().AnsiOn);
    EXPECT_FALSE(bbs::session().AvatarOn);
    const bbs::exitinfo_image& d = bbs::session().d;
    EXPECT_EQ(+d.Attribute, 0x0E);
    EXPECT_EQ(+d.Attribute2, 0x01);
    EXPECT_EQ(+d.ScreenLength, 23);
    EXPECT_EQ(+d.LanguageNumber, 1);
    EXPECT_EQ(+d.DateFormat, 1);
}

}  // namespace bbs_fixture

// A system directory from the stand-in BBS, or the test is skipped when the
// tool was not built.
#define MAKE_SYSTEM(...)                                                              \
    do {                                                                              \
        if (!std::filesystem::exists(bbs_fixture::tool())) GTEST_SKIP() << "no velk-bbs"; \
        ASSERT_TRUE(make(__VA_ARGS__));                                               \
    } while (0)
