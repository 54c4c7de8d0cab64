/*
 * Defines the members of the TLS exception class that Poco's macro declares.
 */
#include "pki/tls/LorvSslException.h"

#include <typeinfo>

namespace LorvSsl
{

POCO_IMPLEMENT_EXCEPTION(LorvSslException, Poco::Net::NetException, "LorvSslException")

}  // namespace LorvSsl
