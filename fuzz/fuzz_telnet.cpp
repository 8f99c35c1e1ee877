// Any bytes a telnet caller sends: the filter gives the same data and the
// same answers however the bytes are cut into reads, and data without CR
// comes back unchanged through the door's own encoding.
#include <cstdlib>
#include <string>

#include "posix/serial_telnet.h"

using namespace velk;

namespace {

struct decoded {
    std::string data, reply;
};

decoded decode_in_pieces(const uint8_t* in, size_t n, uint8_t cut) {
    platform::telnet_state t;
    decoded d;
    platform::telnet_start(t, d.reply);
    size_t step = cut == 0 ? n : cut;
    for (size_t at = 0; at < n;) {
        const size_t piece = std::min(step, n - at);
        platform::telnet_decode(t, in + at, piece, d.data, d.reply);
        at += piece;
        if (cut != 0) step = 1 + (step * 7 + at) % cut;   // uneven reads
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t cut = data[0];
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    const decoded whole = decode_in_pieces(in, n, 0);
    const decoded split = decode_in_pieces(in, n, cut);
    if (whole.data != split.data || whole.reply != split.reply) std::abort();
    if (whole.data.size() > n) std::abort();

    std::string plain;
    for (size_t i = 0; i < n; ++i)
        if (in[i] != '\r') plain += static_cast<char>(in[i]);
    std::string wire;
    platform::telnet_encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), wire);
    const decoded back = decode_in_pieces(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), cut);
    if (back.data != plain) std::abort();
    return 0;
}
