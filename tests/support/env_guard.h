// An environment variable set for the life of the guard, its old value put
// back afterwards.
#pragma once
#include <stdlib.h>

#include <optional>
#include <string>

namespace test_support {

struct env_guard {
    std::string name;
    std::optional<std::string> old;
    env_guard(const std::string& n, const char* value) : name(n) {
        if (const char* v = getenv(n.c_str())) old = v;
        if (value)
            setenv(n.c_str(), value, 1);
        else
            unsetenv(n.c_str());
    }
    ~env_guard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    env_guard(const env_guard&) = delete;
    env_guard& operator=(const env_guard&) = delete;
};

}  // namespace test_support
