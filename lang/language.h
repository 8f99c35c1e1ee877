// The caller's language file and the prompts fetched from it by number, with
// built-in English defaults.
#pragma once
#include <cstdint>
#include <string>

namespace lang {

void select_language();
bool try_language(uint8_t n);
std::string get_prompt(uint16_t n);
void close_language();
std::string language_name();        // LanguageName of the current record
std::string language_text_path();   // LanguageTextPath of the current record

}  // namespace lang
