#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kernel/module/CommonModule.h"

namespace Brix::Testing
{

/// The directory of the agent endpoint's test certificates, made once per
/// test run by the endpoint's certificate script.
const std::filesystem::path& EndpointCertificateDirectory();
/// The bytes of one file of that directory.
std::string ReadEndpointCertificate(const std::string& name);

/// Verifies a chain blob (records of a 32-bit little-endian length and one
/// DER certificate, leaf first) against the test CA; answers whether it
/// verified and the product of the leaf's common name ("agent" 1, "server"
/// 3, else 0).
std::pair<bool, int> JudgeChain(const std::vector<std::uint8_t>& blob);

/// The security module's stand-in: answers every verify-user request with
/// the judgement of its chain.
class CSecurityResponder : public Brix::Common::Module::CCommonModule,
                           public Brix::Common::Module::IMessageProcessor
{
public:
    ~CSecurityResponder() override { Stop(true); }
    std::string GetName() const override { return "CSecurityResponder"; }
    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;
    std::atomic<int> answered{0};

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override;
};

}  // namespace Brix::Testing
