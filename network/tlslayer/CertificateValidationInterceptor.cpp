/*
 * Turns PEM certificates into a length-prefixed DER blob and asks the security module whether such
 * a chain is acceptable. MakePeerChainBlob and MakeChainBlob both split the PEM text with
 * DerCertificates and join the results with AppendRecord. VerifyCertificate sends a finished blob
 * in a request and accepts only on a verified response for an accepted product. It blocks its
 * caller while waiting for that response.
 */
#include "network/tlslayer/CertificateValidationInterceptor.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#include "infrastructure/utilities/base64/Base64.h"
#include "kernel/module/CommonModule.h"
#include "messages/catalogue/Security.h"

namespace Brix::NetworkGrpc::Common::TLSLayer
{

namespace Security = Brix::Common::Message::Security;

CCertificateValidationInterceptor::CCertificateValidationInterceptor(
    Brix::Common::Module::CCommonModule& module, std::shared_ptr<spdlog::logger> logger,
    std::set<std::int32_t> acceptedProducts)
    : m_module(module), m_logger(std::move(logger)), m_acceptedProducts(std::move(acceptedProducts))
{
}

bool CCertificateValidationInterceptor::VerifyCertificate(
    const Brix::Common::DataDefinition::Network::Connection& connection, const std::string& chain)
{
    auto request = std::make_shared<Security::CVerifyUserRequest>();
    request->SetCertificate(std::vector<std::uint8_t>(chain.begin(), chain.end()));
    request->SetConnectionSpecifiedOnConnect(connection);
    request->SetUseSpecifiedConnection(1);
    request->SetSkipHostNameCheck(true);
    std::shared_ptr<Brix::Common::Module::CResponse> response;
    try
    {
        // Only std::exception is handled here; anything else thrown passes on to the caller, which
        // has to be ready for it.
        response = m_module.SendRequest(request, 65);
    }
    catch (const std::exception& error)
    {
        m_logger->error("{}", error.what());
        return false;
    }
    if (!response)
    {
        m_logger->error("VerifyCertificate: Received message different than expected: {}", "NULL");
        return false;
    }
    // The bus returns the base response type, so a reply of another kind shows up as a null cast
    // and is refused by its type name.
    const auto* verified = dynamic_cast<const Security::CVerifyUserResponse*>(response.get());
    if (verified == nullptr)
    {
        m_logger->error("VerifyCertificate: Received message different than expected: {}",
                        response->GetTypeName());
        return false;
    }
    m_logger->info("Receiving: {}", response->GetTypeName());
    const auto product = static_cast<std::int32_t>(verified->GetProduct());
    // Both conditions are needed: a verified chain for a product outside the accepted set is
    // refused as well. An empty set therefore refuses everyone.
    if (verified->GetIsVerified() && m_acceptedProducts.count(product) != 0)
        return true;
    m_logger->warn("VerifyCertificate: received certificate for unaccepted product type: {}", product);
    return false;
}

namespace
{
// The DER certificates of the PEM blocks in `pem`, in their order.
std::vector<std::string> DerCertificates(const std::string& pem)
{
    static const std::string begin = "-----BEGIN CERTIFICATE-----";
    static const std::string end = "-----END CERTIFICATE-----";
    std::vector<std::string> certificates;
    std::size_t position = 0;
    // Text outside the markers is skipped, and input without a begin marker gives an empty list.
    // For a block at 0 with a 6-character body, the body spans 27 to 33 and the search resumes at
    // 58, past the 25-character end marker.
    while ((position = pem.find(begin, position)) != std::string::npos)
    {
        const auto bodyStart = position + begin.size();
        const auto bodyEnd = pem.find(end, bodyStart);
        if (bodyEnd == std::string::npos)
            throw std::runtime_error("MakeChainBlob: unterminated certificate block");
        std::string text;
        // PEM wraps its Base64 over several lines, so line breaks and blanks are removed before
        // decoding.
        for (auto i = bodyStart; i < bodyEnd; ++i)
            if (pem[i] != '\n' && pem[i] != '\r' && pem[i] != ' ' && pem[i] != '\t')
                text += pem[i];
        certificates.push_back(Brix::Common::Library::DecodeBase64(text));
        position = bodyEnd + end.size();
    }
    return certificates;
}

void AppendRecord(std::string& blob, const std::string& der)
{
    const auto length = static_cast<std::uint32_t>(der.size());
    // Writes the lowest byte first whatever the machine's own byte order: a length of 1042
    // (0x0412) becomes 12 04 00 00 in hexadecimal.
    for (int shift = 0; shift < 32; shift += 8)
        blob += static_cast<char>((length >> shift) & 0xFF);
    blob += der;
}
}  // namespace

std::string MakeChainBlob(const std::string& pem)
{
    std::string blob;
    for (const auto& der : DerCertificates(pem))
        AppendRecord(blob, der);
    return blob;
}

std::string MakePeerChainBlob(const std::string& leafPem, const std::string& chainPem)
{
    const auto leaf = DerCertificates(leafPem);
    std::string blob;
    for (const auto& der : leaf)
        AppendRecord(blob, der);
    for (const auto& der : DerCertificates(chainPem))
        if (leaf.empty() || der != leaf.front())
            AppendRecord(blob, der);
    return blob;
}

}  // namespace Brix::NetworkGrpc::Common::TLSLayer
