// What a sysop installing the door meets: velk --help names every exit
// code, each program has a manual page that agrees with its --help, and
// make uninstall takes away what make install put there, except the
// settings the sysop changed.
#include "tests/support/door_run.h"

using namespace e2e;

namespace {

// The tests run the built programs, cmake and make as child processes and judge them by exit code,
// printed text and the files they leave. Manual pages are read from the source tree rooted here,
// while the programs' own --help and --version say what those pages must contain. The install test
// works in a private staging tree, where install, the sysop's edits and uninstall must follow in
// that order.
const fs::path source = VELK_SOURCE_DIR;

// The options a usage text names ("--link", "-h").
std::vector<std::string> options_in(const std::string& text) {
    // A dash opens an option only at the start of the text or after a space, newline or "[", so
    // the one inside "drop-file" is passed over. The name runs on through letters, digits and
    // dashes: "-h, --help" gives "-h" and "--help", and "--node=2" gives "--node". A lone "-"
    // yields nothing.
    std::vector<std::string> found;
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos;) {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n' || text[at - 1] == '[';
        size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        if (starts && end > at + 1 && text[at + 1] != ' ') found.push_back(text.substr(at, end - at));
        // Going on from the end of the run keeps the second dash of "--link" from being looked at
        // as another start; end is at least at + 1, so the loop always advances.
        at = end;
    }
    return found;
}

// A manual page as its reader sees the words: roff's "\-" is a "-".
std::string page_text(const std::string& program) {
    std::string page = read_file(source / "man" / (program + ".1"));
    // Each replacement shortens the page by one character, so searching again from the start still
    // comes to an end.
    for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    return page;
}

}  // namespace

TEST(Packaging, HelpNamesEveryExitCode) {
    if (!fs::exists(velk_program)) GTEST_SKIP() << "velk not built";
    const program_result help = run_program({velk_program.string(), "--help"}, tool_env);
    EXPECT_EQ(help.code, 0);
    // The leading newline and two spaces tie each code to the start of its own line, so a digit
    // elsewhere in the help does not count.
    for (const char* code : {"\n  0  the call ended", "\n  1  EXITINFO.BBS could not be written back",
                             "\n  2  a mistake on the command line", "\n  N  run-time error N"})
        EXPECT_NE(help.out.find(code), std::string::npos) << code << " missing from\n" << help.out;
}

TEST(Packaging, EachProgramHasAManualPageThatAgreesWithItsHelp) {
    if (!fs::exists(velk_program) || !fs::exists(sysop_program) || !fs::exists(bbs_program))
        GTEST_SKIP() << "programs not built";
    const std::string version = run_program({velk_program.string(), "--version"}, tool_env).out;  // "velk 0.20\n"
    // This must hold before the substr below, which throws if the text is shorter than five
    // characters. For "velk 0.20\n" the newline is at 9, so 9 - 5 = 4 characters are taken:
    // "0.20".
    ASSERT_TRUE(version.starts_with("velk ")) << version;
    const std::string number = version.substr(5, version.find('\n') - 5);
    for (const fs::path& program : {velk_program, sysop_program, bbs_program}) {
        const std::string name = program.filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(source / "man" / (name + ".1")));
        const std::string page = page_text(name);
        // The closing quote is part of the search, so a page of version 0.201 would not pass for
        // 0.20.
        EXPECT_NE(page.find("\"velk " + number + "\""), std::string::npos) << "the page is not of version " << number;
        const program_result help = run_program({program.string(), "--help"}, tool_env);
        if (help.code == 0) {
            for (const std::string& option : options_in(help.out))
                EXPECT_NE(page.find(option), std::string::npos) << option << " of --help is not in the page";
        }
        // With -z groff formats the page but prints none of it, so whatever is captured is a
        // complaint. Where groff is absent only this check is left out.
        if (access("/usr/bin/groff", X_OK) == 0) {
            const program_result check = run_program(
                {"/bin/sh", "-c", "groff -man -ww -z '" + (source / "man" / (name + ".1")).string() + "' 2>&1"}, tool_env);
            EXPECT_EQ(check.out, "") << "groff's warnings";
        }
    }
}

TEST(Packaging, UninstallTakesBackWhatInstallPutThereButTheSysopsSettings) {
    if (!fs::exists(velk_program) || access("/usr/bin/cmake", X_OK) != 0 || access("/usr/bin/make", X_OK) != 0)
        GTEST_SKIP() << "velk, cmake or make missing";
    const fs::path dest = fs::temp_directory_path() / ("velk-uninstall-" + std::to_string(getpid()));
    // Process ids come round again, so a tree left under this name is cleared before it can mix
    // with this run's files.
    fs::remove_all(dest);
    const std::string prefix = "/usr/local";
    // The path is relative on purpose: joining dest with "/usr/local" would drop dest and point at
    // the machine's real directory.
    const fs::path root = dest / "usr/local";
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DESTDIR=" + dest.string()};
    program_result install = run_program({"/usr/bin/cmake", "--install", VELK_BINARY_DIR, "--prefix", prefix}, env, 120);
    ASSERT_EQ(install.code, 0) << install.out;
    for (const char* page : {"velk.1", "velk-sysop.1", "velk-bbs.1"})
        EXPECT_TRUE(fs::exists(root / "share/man/man1" / page)) << page;
    // The sysop's own settings, and a file of the sysop's beside the door.
    write_file(root / "lib/velk/VELK.CTL", "SYSNAME = My Own BBS\r\n");
    write_file(root / "lib/velk/MYNOTES.TXT", "mine\n");

    // Uninstall gets the same build directory, prefix and DESTDIR as the install, so that both
    // speak of the same files.
    const program_result gone = run_program({"/usr/bin/make", "-s", "-C", source.string(), "uninstall",
                                             "BUILD=" + std::string(VELK_BINARY_DIR), "PREFIX=" + prefix,
                                             "DESTDIR=" + dest.string()},
                                            env, 120);
    EXPECT_EQ(gone.code, 0) << gone.out;
    EXPECT_NE(gone.out.find("kept " + (root / "lib/velk/VELK.CTL").string() + ": changed since it was installed"),
              std::string::npos)
        << gone.out;
    std::vector<std::string> left;
    // is_directory() follows links, so the second test is needed to count a leftover link to a
    // directory. Plain directories are not listed.
    for (const auto& f : fs::recursive_directory_iterator(dest))
        if (!f.is_directory() || fs::is_symlink(f.path())) left.push_back(fs::relative(f.path(), root).string());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lib/velk/MYNOTES.TXT", "lib/velk/VELK.CTL"}));
    EXPECT_FALSE(fs::exists(root / "share/doc/velk"));
    EXPECT_EQ(read_file(root / "lib/velk/VELK.CTL"), "SYSNAME = My Own BBS\r\n");
    fs::remove_all(dest);
}
