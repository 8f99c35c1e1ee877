// A fresh temporary directory as the current directory for one test.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test_dir {

struct scoped {
    std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::path dir;
    scoped() {
        char tmpl[] = "/tmp/velk-common-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::current_path(dir);
    }
    ~scoped() {
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(dir);
    }
    scoped(const scoped&) = delete;
    scoped& operator=(const scoped&) = delete;
};

}  // namespace test_dir
