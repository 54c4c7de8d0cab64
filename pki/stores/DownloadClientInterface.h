#pragma once
// The one operation through which the certificate library downloads issuer
// certificates and trust lists: a GET of a URL into a byte array with a
// time-out and a size limit.
#include "pki/crypto/ByteArray.h"

#include <cstdint>

namespace Brix::Pki
{

class DownloadClientInterface
{
public:
    virtual ~DownloadClientInterface() = default;
    /// A trust-result code: 0 with the body in `output`, 38 for an object
    /// that the server does not have, 36 for a scheme other than http.
    /// User-agent kind 0 sends no User-Agent header.
    virtual int32_t Get(ByteArray& output, const char* url, int32_t timeoutSeconds, int64_t maxBytes,
                        const char* extraHeaders, int32_t userAgentKind) = 0;
};

}  // namespace Brix::Pki
