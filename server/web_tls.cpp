#include "server/web_tls.h"

#include <openssl/err.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace velk::server {

namespace ssl = boost::asio::ssl;

namespace {

// The system's reason when the file cannot be read (OpenSSL says no more
// than "asio.ssl error" then), else OpenSSL's ("key values mismatch").
std::string reason(const std::string& key, const std::string& path, const boost::system::error_code& ec) {
    ERR_clear_error();
    if (!std::ifstream(path)) return key + " " + path + ": " + std::strerror(errno);
    return key + " " + path + ": " + ec.message();
}

}  // namespace

std::unique_ptr<ssl::context> web_tls_context(const server_config& config, std::string& error) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    // TLS 1.2 and later only: what every browser of today speaks.
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    boost::system::error_code ec;
    ctx->use_certificate_chain_file(config.web_cert, ec);
    if (ec) return error = reason("web-cert", config.web_cert, ec), nullptr;
    ctx->use_private_key_file(config.web_key, ssl::context::pem, ec);
    if (ec) return error = reason("web-key", config.web_key, ec), nullptr;
    return ctx;
}

}  // namespace velk::server
