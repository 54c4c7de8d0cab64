#pragma once

#include <spdlog/logger.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "DataDefinition/Network/connection_proto.pb.h"

namespace Brix::Common::Module
{
class CCommonModule;
}

namespace Brix::NetworkGrpc::Common::TLSLayer
{

/// Decides whether a peer's certificate chain is acceptable by asking the
/// security module on the bus (a verify-user request, answered within 65
/// seconds): accepted when the chain is verified and issued for one of the
/// accepted product types. Every failure refuses. Safe on several threads.
class CCertificateValidationInterceptor
{
public:
    /// The module sends the requests and outlives the interceptor.
    CCertificateValidationInterceptor(Brix::Common::Module::CCommonModule& module,
                                      std::shared_ptr<spdlog::logger> logger,
                                      std::set<std::int32_t> acceptedProducts);

    /// `chain`: records of a 32-bit little-endian length and one DER
    /// certificate, leaf first.
    bool VerifyCertificate(const Brix::Common::DataDefinition::Network::Connection& connection,
                           const std::string& chain);

private:
    Brix::Common::Module::CCommonModule& m_module;
    std::shared_ptr<spdlog::logger> m_logger;
    std::set<std::int32_t> m_acceptedProducts;
};

/// The chain blob of the PEM certificates in `pem`, in their order; empty
/// when `pem` holds none. Throws std::runtime_error for a block that is not
/// Base64.
std::string MakeChainBlob(const std::string& pem);
/// The chain blob of a peer: its leaf certificate first, then the other
/// certificates of `chainPem` (which may or may not hold the leaf again).
std::string MakePeerChainBlob(const std::string& leafPem, const std::string& chainPem);

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
