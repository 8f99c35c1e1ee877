// The caller's language file and the prompts fetched from it by number, with
// built-in English defaults.
#pragma once
#include <cstdint>
#include <string>

#include "bbs/records.h"
#include "common/served.h"
#include "posix/dosfile.h"

namespace velk::bbs {

#pragma pack(push, 1)
// One record of the BBS's language table LANGUAGE.RA; the bytes the door does
// not read are the BBS's and are kept as they are.
struct language_record {
    bbs::ptext<20> LanguageName;       // 0
    bbs::u8 reserved_21;
    bbs::ptext<60> RalFileName;        // 22
    bbs::u8 reserved_83[61];
    bbs::ptext<60> LanguageTextPath;   // 144
    bbs::u8 reserved_205[261];
};
#pragma pack(pop)
constexpr size_t language_record_size = 466;
static_assert(sizeof(language_record) == language_record_size);
static_assert(offsetof(language_record, RalFileName) == 22);
static_assert(offsetof(language_record, LanguageTextPath) == 144);

struct language_state {
    language_record current{};   // the last record read, or the "Default" one
    platform::dos_file ral;      // the open language file while PromptCount > 0
    uint16_t PromptCount = 0;    // 0: no language file, defaults only
};

inline language_state& language() { return common::served<language_state>(); }

void select_language();
bool try_language(uint8_t n);
std::string get_prompt(uint16_t n);
void close_language();
std::string language_name();        // LanguageName of the current record
std::string language_text_path();   // LanguageTextPath of the current record

}  // namespace velk::bbs
