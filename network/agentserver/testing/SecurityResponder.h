#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <grpcpp/channel.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/support/status.h>

#include "kernel/module/CommonModule.h"

namespace Brix::Testing
{

/// The directory of the agent endpoint's test certificates, made once per
/// test run by the endpoint's certificate script.
const std::filesystem::path& EndpointCertificateDirectory();
/// The bytes of one file of that directory.
std::string ReadEndpointCertificate(const std::string& name);

/// A TLS channel to 127.0.0.1:`port` that verifies the server against the
/// test CA and presents the client certificate `certificate` (the base name
/// of its ".key" and ".pem" files), or none when it is empty; `arguments`
/// are the channel's further settings.
std::shared_ptr<grpc::Channel> EndpointChannel(int port, const std::string& certificate,
                                               grpc::ChannelArguments arguments = {});

/// What a TLS handshake with each test certificate ends in when the
/// security module's stand-in judges it: only the agent certificate of the
/// test CA and no certificate at all are admitted.
struct HandshakeCase
{
    std::string certificate;
    grpc::StatusCode code;
};
const std::vector<HandshakeCase>& HandshakeCases();

/// Verifies a chain blob (records of a 32-bit little-endian length and one
/// DER certificate, leaf first) against the test CA; answers whether it
/// verified and the product of the leaf's common name ("agent" 1, "server"
/// 3, else 0).
std::pair<bool, int> JudgeChain(const std::vector<std::uint8_t>& blob);

/// The security module's stand-in: answers every verify-user request with
/// the judgement of its chain, or keeps the requests unanswered while it
/// holds its answers.
class CSecurityResponder : public Brix::Common::Module::CCommonModule,
                           public Brix::Common::Module::IMessageProcessor
{
public:
    ~CSecurityResponder() override { Stop(true); }
    std::string GetName() const override { return "CSecurityResponder"; }
    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    /// Keeps the requests that come from now on unanswered.
    void HoldAnswers();
    /// Answers the kept requests and every later one at once.
    void ReleaseAnswers();
    std::atomic<int> received{0};
    std::atomic<int> answered{0};

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override;

private:
    void Answer(const Brix::Common::Kernel::IMessage& message);

    std::mutex m_mutex;
    bool m_holding = false;
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> m_held;
};

}  // namespace Brix::Testing
