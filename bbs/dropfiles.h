// The drop files the BBS leaves for the door.
#pragma once
#include <string>

namespace velk::bbs {

// Where the drop files are looked for, in words for the sysop's diagnosis.
std::string drop_directory_text();

void read_exitinfo();
void write_exitinfo();
void read_dorinfo();

}  // namespace velk::bbs
