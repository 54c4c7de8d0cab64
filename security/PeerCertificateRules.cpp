/*
 * Checks the input of a new peer certificate and turns the text of a failed signing into an
 * identifier. The host text is split into names, and the common name is lowered and searched for
 * the word of its product. Both steps run before the signing; the mapping runs after it, on the
 * exception's text, and so depends on the exact wording of messages thrown elsewhere. The
 * functions share no state.
 */
#include "security/PeerCertificateRules.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <cctype>
#include <locale>
#include <stdexcept>

#include "DataDefinition/Common/product_protobuf.pb.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Security::Server
{

namespace
{

using Brix::Common::DataDefinition::Common::Product;

std::string Lower(const std::string& text)
{
    std::string lower = text;
    const std::locale locale;
    // This tolower overload takes char itself; the one from <cctype> has undefined behaviour for
    // negative values, which bytes above 0x7F have where char is signed.
    for (char& character : lower)
        character = std::tolower(character, locale);
    return lower;
}

// Searches for substrings in an already lowered name: for a server "webserver01" passes, while
// "server-proxy" is refused for its second word.
void RequireOnly(const std::string& name, const char* wanted, const char* otherA, const char* otherB,
                 const char* productWord)
{
    if (name.find(wanted) == std::string::npos || name.find(otherA) != std::string::npos ||
        name.find(otherB) != std::string::npos)
        throw Brix::Common::Module::CLocalizedException(
            std::string("CreatePeerCertificate: Certificate common name contains ambiguous or no ") +
                productWord + " product string",
            CertificateErrors::kPeerCertificateRefused);
}

}  // namespace

std::vector<std::string> SplitPeerHostNames(const std::string& host)
{
    std::vector<std::string> names;
    // split would turn an empty text into one empty name, and the caller recognises a missing host
    // by an empty list.
    if (host.empty())
        return names;
    boost::algorithm::split(names, host, boost::algorithm::is_any_of(" ,;"));
    return names;
}

void CheckPeerProductName(std::int32_t product, const std::string& commonName)
{
    const std::string name = Lower(commonName);
    switch (product)
    {
        case Product::AGENT:
            RequireOnly(name, "agent", "proxy", "server", "agent");
            return;
        case Product::PROXY:
            RequireOnly(name, "proxy", "agent", "server", "proxy");
            return;
        case Product::SERVER:
            RequireOnly(name, "server", "agent", "proxy", "server");
            return;
        case Product::ZUD:
        case Product::BRENVIK_SERVER:
        case Product::BRENVIK_CONSOLE:
        case Product::WENDLOW:
            return;
        default:
            // A plain runtime_error without an identifier, unlike the localized refusal of an
            // unfitting name.
            throw std::runtime_error("CreatePeerCertificateAndPrivateKey: Unsupported product type");
    }
}

std::uint64_t PeerCertificateErrorId(const std::string& text)
{
    // The tests run top down and the first match decides. The parts must equal the thrown messages
    // letter for letter, odd spelling included.
    const auto holds = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (holds("Peer certificate validity is not fully covered by certification authority validity") ||
        holds("Certification authority is not valid now"))
        return CertificateErrors::kValidityNotCovered;
    if (holds("certificateAuthorityWithPrivateKeyPfxBlob is empty") || holds("Could not proccess empty data"))
        return CertificateErrors::kAuthorityWithoutPrivateKey;
    if (holds("Error code: 0x56") || holds("ParsePkcs12: Invalid password"))
        return CertificateErrors::kWrongAuthorityPassPhrase;
    if (holds("Could not verify password (invalid password or corrupted pkcs12 structure)"))
        return CertificateErrors::kCorruptedAuthorityBlob;
    return CertificateErrors::kPeerCertificateRefused;
}

}  // namespace Brix::Security::Server
