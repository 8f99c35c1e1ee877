// A caller on a TCP socket: telnet (the server negotiates and takes the
// commands out) or raw bytes (rlogin, after its handshake).
#pragma once
#include <memory>
#include <string>

#include "posix/unique_fd.h"
#include "server/caller_line.h"
#include "server/telnet_options.h"

namespace velk::server {

class socket_line final : public caller_line {
public:
    enum class protocol { telnet, raw };
    socket_line(platform::unique_fd fd, protocol p);

    bool send(std::string_view bytes) override;
    result receive(std::string& data, int timeout_ms) override;
    void put_back(std::string keys) override { pending = std::move(keys) + pending; }
    void settle(int timeout_ms) override;
    terminal_facts facts() const override;
    int door_descriptor() const override { return fd_.get(); }
    bool speaks_telnet() const override { return protocol_ == protocol::telnet; }
    bool caller_gone() const override;
    void hang_up(std::string_view last_words) override;

    // What rlogin's handshake said of the terminal.
    void set_facts(const terminal_facts& f) { told_ = f; }
    // Bytes the caller sent that belong to the door (after rlogin's handshake).
    std::string pending;

private:
    // Bytes as they stand: telnet's own commands.
    bool send_raw(std::string_view bytes);
    // Reads what there is (after a wait of at most timeout_ms): data bytes
    // appended; false when the caller has gone.
    bool read_some(std::string& data, int timeout_ms);

    platform::unique_fd fd_;
    protocol protocol_;
    telnet_options telnet_;
    terminal_facts told_;
    bool gone_ = false;
};

}  // namespace velk::server
