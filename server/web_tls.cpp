#include "server/web_tls.h"

#include <openssl/err.h>

namespace velk::server {

namespace ssl = boost::asio::ssl;

namespace {

// OpenSSL's own reason ("no such file", "key values mismatch") beside the file.
std::string reason(const std::string& key, const std::string& path, const boost::system::error_code& ec) {
    ERR_clear_error();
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
    if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
        ERR_clear_error();
        return error = "web-key " + config.web_key + " is not the key of web-cert " + config.web_cert, nullptr;
    }
    return ctx;
}

}  // namespace velk::server
