// The drop files the BBS leaves for the door.
#pragma once

namespace velk::bbs {

void read_exitinfo();
void write_exitinfo();
void read_dorinfo();

}  // namespace velk::bbs
