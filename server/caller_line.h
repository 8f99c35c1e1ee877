// The caller's connection as the call machinery sees it, whatever carries
// it: bytes each way, what the caller's side told of its terminal, and the
// descriptor a door is handed.
#pragma once
#include <string>
#include <string_view>

namespace velk::server {

struct terminal_facts {
    int rows = 0, columns = 0;   // 0: not told
    std::string type;            // lower case; empty: not told
};

class caller_line {
public:
    virtual ~caller_line() = default;
    enum class result { data, timeout, gone };

    // False once the caller has gone.
    virtual bool send(std::string_view bytes) = 0;
    // Appends what the caller typed, waiting at most timeout_ms for some.
    virtual result receive(std::string& data, int timeout_ms) = 0;
    // Keys read too early, for the next receive.
    virtual void put_back(std::string keys) = 0;
    // Waits, at most timeout_ms, for what the caller's side tells of itself
    // as it connects.
    virtual void settle(int timeout_ms) = 0;
    virtual terminal_facts facts() const = 0;

    // The descriptor the door gets, and whether the door must speak telnet on it.
    virtual int door_descriptor() const = 0;
    virtual bool speaks_telnet() const = 0;
    // Without reading: whether the caller has hung up (a door may be reading).
    virtual bool caller_gone() const = 0;
    // Tells the caller why the call ends and ends it so that the words
    // arrive, whatever the caller was still sending.
    virtual void hang_up(std::string_view last_words) = 0;
};

}  // namespace velk::server
