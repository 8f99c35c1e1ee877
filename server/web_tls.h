// The web listener's certificate and key: read as the server starts, so a
// wrong path or a key that is not the certificate's stops it there, and
// again by each web call's process, which speaks TLS with them.
#pragma once
#include <memory>
#include <string>

#include <utility>  // before Asio, whose coroutines use std::exchange

#include <boost/asio/ssl/context.hpp>

#include "server/config.h"

namespace velk::server {

// The TLS context of web-cert and web-key, or null with the reason.
std::unique_ptr<boost::asio::ssl::context> web_tls_context(const server_config& config, std::string& error);

}  // namespace velk::server
