// Standard output sent to a test's own writer while the redirect lives; the
// device found before is given back after it, also when a failed assertion
// ends the test early.
#pragma once
#include <string_view>

#include "pc/stdtext.h"

namespace test_support {

class output_redirect {
public:
    explicit output_redirect(void (*write)(std::string_view)) : found_(velk::platform::std_output) {
        velk::platform::std_output.write = write;
    }
    ~output_redirect() { velk::platform::std_output = found_; }
    output_redirect(const output_redirect&) = delete;
    output_redirect& operator=(const output_redirect&) = delete;

    // The device standard output was on before, for a writer that passes on.
    const velk::platform::text_device& found() const { return found_; }

private:
    velk::platform::text_device found_;
};

}  // namespace test_support
