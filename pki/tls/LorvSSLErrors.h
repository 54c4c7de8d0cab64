#pragma once

#include <boost/system/error_code.hpp>
#include <string>

namespace Products::Common::Brix::SSLStream
{

/// The category of every result of the TLS streams, sockets and credentials:
/// the TLS provider's status codes with their texts; 0 is success.
class CLorvSSLErrors final : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

const CLorvSSLErrors& LorvSSLErrorCategory();

/// `value` in the TLS error category.
boost::system::error_code MakeLorvSSLError(int value);

}  // namespace Products::Common::Brix::SSLStream
