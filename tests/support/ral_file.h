// Builds language files the way the BBS lays them out, for tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ral_file {

// The index word the BBS stores for file position p.
inline uint16_t index_word(uint32_t p) {
    for (uint32_t w = 0; w < 65536; ++w)
        if (static_cast<uint16_t>(w - w / 256 + 1) == p) return static_cast<uint16_t>(w);
    return 0;
}

inline void put_word(std::string& f, size_t at, uint16_t w) {
    f[at] = static_cast<char>(w & 0xFF);
    f[at + 1] = static_cast<char>(w >> 8);
}

// Prompts 1..n with their texts, each followed by one 0 byte.
inline std::string build(const std::vector<std::string>& prompts) {
    std::string f(2 + 2 * prompts.size(), '\0');
    put_word(f, 0, static_cast<uint16_t>(prompts.size()));
    for (size_t i = 0; i < prompts.size(); ++i) {
        put_word(f, 2 + 2 * i, index_word(static_cast<uint32_t>(f.size())));
        f += prompts[i];
        if (i + 1 < prompts.size()) f += '\0';
    }
    return f;
}

inline void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A LANGUAGE.RA record: name, language file, text directory; the other bytes
// are filled with a pattern, as the BBS would fill them with its own data.
inline std::string record(const std::string& name, const std::string& ral, const std::string& text_path) {
    std::string r(466, '\x5A');
    auto put = [&r](size_t at, size_t cap, const std::string& s) {
        r[at] = static_cast<char>(s.size() < cap ? s.size() : cap);
        r.replace(at + 1, s.size() < cap ? s.size() : cap, s.substr(0, cap));
    };
    put(0, 20, name);
    put(22, 60, ral);
    put(144, 60, text_path);
    return r;
}

}  // namespace ral_file
