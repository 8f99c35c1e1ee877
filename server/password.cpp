#include "server/password.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace velk::server {

namespace {

// yescrypt's default cost; the salt comes from the system's random source
// (a null random buffer asks libxcrypt to read it).
constexpr const char* method = "$y$";
constexpr unsigned long cost = 0;

std::string crypt_text(const std::string& password, const char* setting) {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof *data);
    const char* out = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
    // A failure is null or a text starting with '*', never a hash.
    if (out == nullptr || out[0] == '*') return {};
    return out;
}

}  // namespace

std::string hash_password(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(method, cost, nullptr, 0, setting, sizeof setting) == nullptr) return {};
    return crypt_text(password, setting);
}

bool password_matches(const std::string& password, const std::string& hash) {
    if (hash.empty() || hash[0] != '$') return false;
    const std::string again = crypt_text(password, hash.c_str());
    if (again.size() != hash.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < hash.size(); ++i) diff |= static_cast<unsigned char>(again[i] ^ hash[i]);
    return diff == 0;
}

}  // namespace velk::server
