// Standard output sent to a test's own writer while the redirect lives; the
// device found before is given back after it, also when a failed assertion
// ends the test early.
#pragma once
#include <string_view>

#include "pc/stdtext.h"
#include "tests/support/slot_override.h"

namespace test_support {

class output_redirect {
public:
    explicit output_redirect(void (*write)(std::string_view)) : device_(velk::platform::std_output) {
        velk::platform::std_output.write = write;
    }

    // The device standard output was on before, for a writer that passes on.
    const velk::platform::text_device& found() const { return device_.found(); }

private:
    slot_override<velk::platform::text_device> device_;
};

}  // namespace test_support
