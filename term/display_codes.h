// What the display codes do: each code the code stage finds is carried out
// here through the screen operations, on both screens.
#pragma once
#include <string_view>

namespace velk::term {

// letter in upper case (A, B, F, H, L, X, Y, G, D; C and any other do
// nothing here), arg what stood between it and the colon.
void run_display_code(char letter, std::string_view arg);

}  // namespace velk::term
