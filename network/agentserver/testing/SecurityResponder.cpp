/*
 * Supplies both ends of a certificate check in tests: client channels that present generated
 * certificates, and a bus module that judges the chains it is asked about. A request is either
 * kept or goes straight on to be judged against the test CA, and the verdict returns under the
 * request's own identifier. The mutex guards the holding flag and the kept requests, while the two
 * counters are atomic and can be read without it.
 */
#include "network/agentserver/testing/SecurityResponder.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "messages/catalogue/Security.h"

namespace Brix::Testing
{

namespace Security = Brix::Common::Message::Security;

const std::filesystem::path& EndpointCertificateDirectory()
{
    // The static's initialiser runs once even with concurrent first callers. If it throws, the
    // next call runs the script again.
    static const std::filesystem::path directory = []
    {
        // The process id keeps test programs that run at the same time in separate directories.
        const auto path =
            std::filesystem::temp_directory_path() / ("brix-endpoint-certs-" + std::to_string(::getpid()));
        const std::string command = std::string(BRIX_MAKE_ENDPOINT_CERTS) + " " + path.string();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("Cannot make the test certificates: " + command);
        return path;
    }();
    return directory;
}

std::string ReadEndpointCertificate(const std::string& name)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(EndpointCertificateDirectory() / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Verifies a chain blob against the test CA; answers the product of the
// leaf's common name.
std::pair<bool, int> JudgeChain(const std::vector<std::uint8_t>& blob)
{
    std::vector<X509*> certificates;
    // Fewer than four bytes left over cannot hold a length and are ignored.
    for (std::size_t position = 0; position + 4 <= blob.size();)
    {
        // The bytes 2C 01 00 00 give 300, so a first certificate fills bytes 4 to 303 and the next
        // record starts at 304. The cast keeps a high top byte out of the sign bit of int.
        const std::uint32_t length = blob[position] | (blob[position + 1] << 8) | (blob[position + 2] << 16) |
                                     (static_cast<std::uint32_t>(blob[position + 3]) << 24);
        const unsigned char* der = blob.data() + position + 4;
        // Parsing advances the local pointer, not the position. Bytes that are no certificate add
        // a null entry.
        certificates.push_back(d2i_X509(nullptr, &der, length));
        position += 4 + length;
    }
    if (certificates.empty() || certificates[0] == nullptr)
        return {false, 0};
    const std::string caPem = ReadEndpointCertificate("ca.pem");
    BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // No further certificates are passed in, so the leaf has to be issued by the test CA itself.
    X509_STORE_CTX_init(context, store, certificates[0], nullptr);
    const bool verified = X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(ca);
    std::string commonName;
    X509_NAME* subject = X509_get_subject_name(certificates[0]);
    // Searching from -1 starts at the first entry; a subject without a common name gives a
    // negative index and leaves the name empty.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0)
    {
        ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* text = nullptr;
        // OpenSSL allocates the UTF-8 copy, which is why it is released separately below.
        const int length = ASN1_STRING_to_UTF8(&text, data);
        if (length > 0)
            commonName.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        OPENSSL_free(text);
    }
    for (auto* certificate : certificates)
        X509_free(certificate);
    int product = 0;
    // "agent" is tested first, so a name holding both words gives 1.
    if (commonName.find("agent") != std::string::npos)
        product = 1;
    else if (commonName.find("server") != std::string::npos)
        product = 3;
    // An unverified leaf gets product 0 whatever its name says.
    return {verified, verified ? product : 0};
}

std::shared_ptr<grpc::Channel> EndpointChannel(int port, const std::string& certificate,
                                               grpc::ChannelArguments arguments)
{
    grpc::SslCredentialsOptions client;
    client.pem_root_certs = ReadEndpointCertificate("ca.pem");
    if (!certificate.empty())
    {
        client.pem_private_key = ReadEndpointCertificate(certificate + ".key");
        client.pem_cert_chain = ReadEndpointCertificate(certificate + ".pem");
    }
    // A channel of its own per certificate: gRPC would otherwise share one
    // connection between channels of equal arguments.
    arguments.SetString("brix.test.client", certificate);
    // The channel connects lazily, so a refused handshake shows up in the first call's status.
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(client),
                                     arguments);
}

const std::vector<HandshakeCase>& HandshakeCases()
{
    static const std::vector<HandshakeCase> cases = {
        {"agent", grpc::StatusCode::OK},
        {"serverkind", grpc::StatusCode::UNAVAILABLE},
        {"stranger", grpc::StatusCode::UNAVAILABLE},
        {"", grpc::StatusCode::OK},
    };
    return cases;
}

void CSecurityResponder::ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message)
{
    // Counted before the holding check, so kept requests are included here but not yet in the
    // answered count.
    ++received;
    {
        std::lock_guard lock(m_mutex);
        if (m_holding)
        {
            m_held.push_back(message);
            return;
        }
    }
    Answer(*message);
}

void CSecurityResponder::HoldAnswers()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void CSecurityResponder::ReleaseAnswers()
{
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> held;
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        // Swapping empties the kept list, so a second release sends nothing twice. Answers then go
        // out without the lock, and a request arriving meanwhile may overtake the kept ones.
        held.swap(m_held);
    }
    for (const auto& message : held)
        Answer(*message);
}

void CSecurityResponder::Answer(const Brix::Common::Kernel::IMessage& message)
{
    // The reference cast throws std::bad_cast for another message type; the subscription asks for
    // this one only.
    const auto& request = dynamic_cast<const Security::CVerifyUserRequest&>(message);
    const auto [verified, product] = JudgeChain(request.GetCertificate());
    auto response = std::make_shared<Security::CVerifyUserResponse>();
    response->SetRequestId(request.GetRequestId());
    response->SetIsVerified(verified);
    response->SetProduct(static_cast<Brix::Common::DataDefinition::Common::Product>(product));
    // Raised before sending, so whoever sees the response also finds it counted.
    ++answered;
    SendMessage(response);
}

void CSecurityResponder::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    // The pointer does not own the module, hence the empty deleter.
    SubscribeWithProcessor({Security::CVerifyUserRequest::GetClassType()},
                           std::shared_ptr<Brix::Common::Module::IMessageProcessor>(this, [](auto*) {}));
}

}  // namespace Brix::Testing
