// The drop files the BBS leaves for the door.
#pragma once
#include <string>
#include <string_view>

#include "bbs/records.h"

namespace velk::bbs {

// The exit code when the caller's record could not be written back, so the
// BBS can tell that the changes of the call are lost (every other ending the
// door decides is 0).
constexpr int exit_write_back_failed = 1;

// The caller from whichever drop file the BBS left (drop_search.cpp says in
// which order they are looked for); may end the program.
void read_drop_files();

// Where the drop files are looked for, in words for the sysop's diagnosis.
std::string drop_directory_text();
// Where the drop file the door reads came from, in the same words: named
// on the command line, or searched for (drop_directory_text).
std::string drop_file_origin();

void read_exitinfo();
// Takes a lock another node holds for a few tries (write_back_tries, a
// pause of write_back_pause_ms between them) before it gives up.
void write_exitinfo();
constexpr int write_back_tries = 6;
constexpr unsigned write_back_pause_ms = 200;
void read_dorinfo();
void read_door32(const std::string& name);
void read_doorsys(const std::string& name);

// Where the BBS leaves the drop files: the directory named on the door's
// command line, else the current directory on a multi-line BBS (each node
// starts the door in its own), else the system directory.
std::string drop_directory();
// The kind of drop file a name is (case does not matter), none when it is
// no drop file's name.
drop_kind drop_kind_of(std::string_view file_name);

}  // namespace velk::bbs
