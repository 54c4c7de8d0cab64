#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/EventLogReceived.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
namespace Module = Brix::Common::Module;
using Brix::Security::Server::CServerSecurityModule;
namespace Columns = Module::AuditSymbols::Columns;
using Request = Msg::Security::CCreateCertificationAuthorityRequest;
using Response = Msg::Security::CCreateCertificationAuthorityResponse;
using namespace std::chrono_literals;

constexpr std::uint64_t kAuthorityDomain = 0x071000000000045AULL;
constexpr std::uint64_t kCreateAction = 0x0710000000000447ULL;

// An audited request of the security module ends with its entries on the
// bus as audit-event records: the outcome with its severity, the server as
// source and the acting user of the request, written before the error line
// of a failed one.
TEST(SecurityAuditLogTest, AuditedRequestsLeaveTheirEntriesWithOutcomeSourceAndUser)
{
    CLogCapture log;
    CSecurityKernel kernel;
    kernel.Start();
    const auto administrator = kernel.ContextOf(CSecurityKernel::kAdministrator);

    std::function<void()> finish;
    Module::CSynchronousFunctionCallWithAuditLog<CServerSecurityModule, Request, Response> binding(
        *kernel.module,
        [&](Module::IAuditLog& audit, const std::shared_ptr<Request>&)
        {
            audit.AddLog(kAuthorityDomain, "", kCreateAction, "ICU(4294968300;Test CA)");
            finish();
            return std::make_shared<Response>();
        });

    const struct
    {
        const char* name;
        std::function<void()> finish;
        std::uint64_t result;
        std::int64_t severity;
        const char* error;  // the error line's text, nullptr when none
    } cases[] = {
        {"success", [] {}, Module::AuditSymbols::ResultSuccess, 1, nullptr},
        {"denied", [] { throw Brix::Common::Security::CSecurityException("Not allowed here", 0x400000031); },
         Module::AuditSymbols::ResultDenied, 4, "Not allowed here"},
        {"failure", [] { throw std::runtime_error("Disk is full"); }, Module::AuditSymbols::ResultFailure, 4,
         "Disk is full"},
    };
    const auto type = Msg::Logs::CEventLogReceived::GetClassType();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kernel.asker->ClearReceived();
        finish = c.finish;
        // The binding runs as the module's processor thread would: on a
        // thread that acts as the request's user.
        std::thread(
            [&]
            {
                Brix::Common::Security::CUserContext::SetCurrent(administrator);
                binding.Call(std::make_shared<Request>());
            })
            .join();

        ASSERT_TRUE(WaitUntil([&] { return !kernel.asker->Received(type).empty(); }, 10s));
        const auto entries = kernel.asker->Received(type);
        ASSERT_EQ(entries.size(), 1u);
        const auto entry = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(entries[0]);
        // A valid record of the audit-event log type, as the log intake
        // takes it.
        EXPECT_EQ(entry->GetSymbolType(), 122);
        EXPECT_NO_THROW(entry->Validate());
        const auto& symbols = *entry->GetSymbolContainer();
        EXPECT_EQ(symbols.GetResourceId(Columns::Audit_Result), static_cast<std::int64_t>(c.result));
        EXPECT_EQ(symbols.GetInt64(Columns::Severity), c.severity);
        EXPECT_EQ(symbols.GetUuid(Columns::SourceUuid).uuid(),
                  kernel.module->GetInstallConfiguration()->GetProductInstanceID());
        EXPECT_EQ(symbols.GetUuid(Columns::Audit_User).uuid(), CSecurityKernel::kAdministrator);
        EXPECT_EQ(symbols.GetResourceId(Columns::Audit_Domain), static_cast<std::int64_t>(kAuthorityDomain));
        EXPECT_EQ(symbols.GetString(Columns::Audit_Detail), "ICU(4294968300;Test CA)");
        EXPECT_EQ(log.Count(std::string("Exception in module:CServerSecurityModule exception:") +
                            (c.error ? c.error : "")),
                  c.error ? 1 : 0);
    }
}

}  // namespace
}  // namespace Brix::Testing
