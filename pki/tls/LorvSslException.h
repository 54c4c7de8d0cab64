#pragma once

#include <Poco/Net/NetException.h>

namespace LorvSsl
{

/// Every TLS failure of the sockets and contexts: a message and the TLS
/// status code (0 for a socket failure).
POCO_DECLARE_EXCEPTION(, LorvSslException, Poco::Net::NetException)

}  // namespace LorvSsl
