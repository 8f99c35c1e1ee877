// The telnet decoder must give the same caller bytes however the line cuts
// them into reads, and must answer each option exactly once.
#include <gtest/gtest.h>

#include <string>

#include "posix/serial_telnet.h"

using namespace velk;

using namespace platform;
using namespace platform::telnet;

namespace {

// Takes ints so that a 0 in the list becomes a real byte of the string, where a plain literal
// turned into a string would end at it. Values up to 255 fit: the cast keeps the low eight bits,
// so 255 becomes the byte FF even where char is signed.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// What the decoder gave back over a whole input: data is what the caller typed, reply is what must
// be sent back down the line.
struct decoded {
    std::string data, reply;
};

// Feeds the input as three reads through one telnet_state, so a command or a CR cut in half must
// be remembered between calls. The cuts must satisfy cut1 <= cut2 <= in.size(); otherwise to -
// from wraps round to a huge size_t.
decoded decode_in_pieces(const std::string& in, size_t cut1, size_t cut2) {
    telnet_state t;
    decoded d;
    auto feed = [&](size_t from, size_t to) {
        telnet_decode(t, reinterpret_cast<const uint8_t*>(in.data()) + from, to - from, d.data, d.reply);
    };
    feed(0, cut1);
    feed(cut1, cut2);
    feed(cut2, in.size());
    return d;
}

struct codec_case {
    const char* what;
    std::string in;
    std::string data;
    std::string reply;
};

}  // namespace

TEST(TelnetDecode, SameResultWhereverTheReadsSplit) {
    // The input is what arrives from the line; data and reply are the full results expected over
    // all three reads. In "CR then command then LF" the LF is still swallowed as part of Enter,
    // though a two-byte command stands between them: 13, IAC, 241, 10, 'x' gives 13, 'x'.
    const codec_case cases[] = {
        {"plain", "hello", "hello", ""},
        {"Enter as CR NUL", bytes({'a', 13, 0, 'b'}), bytes({'a', 13, 'b'}), ""},
        {"Enter as CR LF", bytes({'a', 13, 10, 'b'}), bytes({'a', 13, 'b'}), ""},
        {"two Enters", bytes({13, 13, 10}), bytes({13, 13}), ""},
        {"lone LF stays", bytes({'a', 10}), bytes({'a', 10}), ""},
        {"CR then command then LF", bytes({13, IAC, 241, 10, 'x'}), bytes({13, 'x'}), ""},
        {"doubled 255 is data", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 255, 'b'}), ""},
        {"CR then data 255", bytes({13, IAC, IAC}), bytes({13, 255}), ""},
        {"NOP, GA, AYT, BRK dropped", bytes({'a', IAC, 241, IAC, 249, IAC, 246, IAC, BRK, 'b'}), "ab", ""},
        {"subnegotiation dropped", bytes({'a', IAC, SB, 24, 0, 'V', 'T', IAC, SE, 'b'}), "ab", ""},
        {"255 inside subnegotiation", bytes({IAC, SB, 31, IAC, IAC, 1, IAC, SE, 'z'}), "z", ""},
        {"refuse DO TTYPE", bytes({'a', IAC, DO, 24, 'b'}), "ab", bytes({IAC, WONT, 24})},
        {"refuse WILL NAWS", bytes({IAC, WILL, 31, 'q'}), "q", bytes({IAC, DONT, 31})},
        {"refuse caller's echo", bytes({IAC, WILL, opt_echo}), "", bytes({IAC, DONT, opt_echo})},
        {"accept DO SGA we had not offered", bytes({IAC, DO, opt_sga}), "", bytes({IAC, WILL, opt_sga})},
        {"WONT for an option that is off: silence", bytes({IAC, WONT, 24}), "", ""},
        {"DONT for an option that is off: silence", bytes({IAC, DONT, 5}), "", ""},
        {"a refused request repeated is refused once",
         bytes({IAC, DO, 24, IAC, WILL, 31, IAC, DO, 24, IAC, WILL, 31, IAC, DO, 24}), "",
         bytes({IAC, WONT, 24, IAC, DONT, 31})},
        {"withdrawn, then asked again: refused again", bytes({IAC, DO, 24, IAC, DONT, 24, IAC, DO, 24}), "",
         bytes({IAC, WONT, 24, IAC, WONT, 24})},
    };
    for (const auto& c : cases) {
        // Starting b at a and letting both reach the end also tries empty reads. A four-byte input
        // gives 15 pairs, and a = 1, b = 2 leaves its second byte alone in a read.
        for (size_t a = 0; a <= c.in.size(); ++a) {
            for (size_t b = a; b <= c.in.size(); ++b) {
                decoded d = decode_in_pieces(c.in, a, b);
                ASSERT_EQ(d.data, c.data) << c.what << " cut at " << a << "," << b;
                ASSERT_EQ(d.reply, c.reply) << c.what << " cut at " << a << "," << b;
            }
        }
    }
}

TEST(TelnetDecode, OffersAreAnsweredOnceAndNeverLoop) {
    telnet_state t;
    std::string offers;
    telnet_start(t, offers);
    EXPECT_EQ(offers, bytes({IAC, WILL, opt_echo, IAC, WILL, opt_sga, IAC, WILL, opt_binary, IAC, DO,
                             opt_binary, IAC, DO, opt_sga}));

    std::string data, reply;
    // The caller agrees to everything we asked: nothing more to say.
    std::string agree = bytes({IAC, DO, opt_echo, IAC, DO, opt_sga, IAC, DO, opt_binary, IAC, WILL,
                               opt_binary, IAC, WILL, opt_sga});
    // The reply must stay empty because DO answers our WILL and WILL answers our DO. Answering an
    // agreement could set both ends confirming each other without end.
    telnet_decode(t, reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), data, reply);
    EXPECT_EQ(reply, "");
    // Asked again for what is on already: still nothing.
    telnet_decode(t, reinterpret_cast<const uint8_t*>(agree.data()), agree.size(), data, reply);
    EXPECT_EQ(reply, "");
    // Turning our echo off is confirmed once; a repeat is ignored.
    std::string off = bytes({IAC, DONT, opt_echo});
    telnet_decode(t, reinterpret_cast<const uint8_t*>(off.data()), off.size(), data, reply);
    // The reply is not cleared between the calls, so the one check below covers both: a second
    // confirmation would make six bytes instead of three.
    telnet_decode(t, reinterpret_cast<const uint8_t*>(off.data()), off.size(), data, reply);
    EXPECT_EQ(reply, bytes({IAC, WONT, opt_echo}));
    // Four decodes have added to data by now, all of them commands alone, so no byte of a command
    // may leak through as typing.
    EXPECT_EQ(data, "");
}

TEST(TelnetDecode, RefusedOfferIsNotAnswered) {
    telnet_state t;
    std::string offers, data, reply;
    telnet_start(t, offers);
    std::string refuse = bytes({IAC, DONT, opt_binary, IAC, WONT, opt_binary});
    // These refusals answer offers still pending, so the option was never on and there is nothing
    // to confirm, unlike the echo turned off after it was agreed.
    telnet_decode(t, reinterpret_cast<const uint8_t*>(refuse.data()), refuse.size(), data, reply);
    EXPECT_EQ(reply, "");
}

TEST(TelnetEncode, DoublesOnly255) {
    struct encoding {
        std::string in, out;
    };
    // The first case grows from seven bytes to ten, one more for each 255, while 0, 13 and 10 pass
    // unchanged: the encoder adds no NUL or LF after a CR.
    const encoding cases[] = {
        {bytes({'a', 255, 0, 13, 10, 255, 255}), bytes({'a', 255, 255, 0, 13, 10, 255, 255, 255, 255})},
        {bytes({255, 'x', 'y'}), bytes({255, 255, 'x', 'y'})},
        {"no commands here", "no commands here"},
        {"", ""},
    };
    for (const encoding& c : cases) {
        std::string out = "held";  // bytes already queued stay in front
        telnet_encode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out);
        EXPECT_EQ(out, "held" + c.out);
    }
}
