// Text for whoever started the program by hand (its --help and --version),
// on standard output as it is, before any call has begun.
#pragma once
#include <string_view>

namespace velk::platform {

void print(std::string_view text);
// All of text on descriptor fd, however many writes it takes; stops
// quietly when fd takes no more.
void write_all(int fd, std::string_view text);

}  // namespace velk::platform
