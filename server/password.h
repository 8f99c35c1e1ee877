// Callers' passwords, kept only as salted yescrypt hashes.
#pragma once
#include <string>

namespace velk::server {

// A fresh salt each time; empty when the system cannot hash (which the
// caller reports, rather than store anything weaker).
std::string hash_password(const std::string& password);
// Compares in constant time; an empty or damaged hash matches nothing.
bool password_matches(const std::string& password, const std::string& hash);

}  // namespace velk::server
