#pragma once
// What the tests of console accounts share (native users, mapped domain
// groups, permission sets): the audit entries and user-contexts notices the
// module posted, the text of a refused request, a user without any right,
// requests made as a console sends them, and a second factor that records
// what the store does with it.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "kernel/module/AuditLog.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/EventLogReceived.h"
#include "security/SecondFactor.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace Brix::Testing
{

namespace AccountMessages = Brix::Common::Message::Security;

/// Audit values of the account requests.
namespace AccountAuditValues
{
constexpr std::uint64_t kPermissionSet = 0x0710000000000455;
constexpr std::uint64_t kDomainGroup = 0x0710000000000456;
constexpr std::uint64_t kNativeUser = 0x0710000000000457;
constexpr std::uint64_t kCreate = 0x0710000000000447;
constexpr std::uint64_t kModify = 0x0710000000000449;
constexpr std::uint64_t kRemove = 0x071000000000044B;
constexpr std::uint64_t kRevoke = 0x071000000000044E;
constexpr std::uint64_t kGrant = 0x071000000000044F;
}  // namespace AccountAuditValues

/// A user placed in the root group whose one permission set grants nothing.
inline const std::string kNobody = "00000000-0000-0000-0057-000000000203";

inline void SeedNobody(CAccessSeed& seed)
{
    const auto uuid = [](const std::string& text)
    { return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text); };
    const auto group = uuid("00000000-0000-0000-0057-000000000223");
    const auto set = uuid("00000000-0000-0000-0057-000000000233");
    seed.AddConsoleUser({14, uuid(kNobody), "Nobody", {}}, 23, group, 33, set);
    seed.permissionSetRows.push_back({33, uuid(CSecurityKernel::kRootGroup), false, false, false});
    seed.placements.push_back({14, uuid(kNobody), 20, 1, 1, uuid(CSecurityKernel::kRootGroup)});
}

struct AuditRecord
{
    std::uint64_t domain = 0;
    std::uint64_t action = 0;
    std::uint64_t result = 0;
    std::string target;
    std::string detail;
};

/// The audit entries received so far, in order.
inline std::vector<AuditRecord> AuditRecords(CSecurityKernel& kernel)
{
    namespace Symbols = Brix::Common::Module::AuditSymbols;
    std::vector<AuditRecord> records;
    for (const auto& message :
         kernel.asker->Received(Brix::Common::Message::Logs::CEventLogReceived::GetClassType()))
    {
        const auto& symbols =
            *std::dynamic_pointer_cast<Brix::Common::Message::Logs::CEventLogReceived>(message)
                 ->GetSymbolContainer();
        AuditRecord record;
        record.domain = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Domain));
        record.action = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Action));
        record.result = static_cast<std::uint64_t>(symbols.GetResourceId(Symbols::Result));
        if (symbols.Contains(Symbols::Target))
            record.target = symbols.GetUuid(Symbols::Target).uuid();
        if (symbols.Contains(Symbols::Detail))
            record.detail = symbols.GetString(Symbols::Detail);
        records.push_back(std::move(record));
    }
    return records;
}

/// The first entry of `action`; null when there is none.
inline const AuditRecord* FindRecord(const std::vector<AuditRecord>& records, std::uint64_t action)
{
    for (const auto& record : records)
        if (record.action == action)
            return &record;
    return nullptr;
}

/// Waits until at least `count` audit entries have arrived and returns all.
inline std::vector<AuditRecord> WaitForAuditRecords(CSecurityKernel& kernel, std::size_t count)
{
    WaitUntil([&] { return AuditRecords(kernel).size() >= count; }, std::chrono::seconds(10));
    return AuditRecords(kernel);
}

/// The user-contexts notices that answered requests, in order; the notices
/// of the access lists' rebuilds (request identifier 0) are left out.
inline std::vector<std::shared_ptr<AccountMessages::CUserContextsChangeResponse>> Notices(
    CSecurityKernel& kernel)
{
    std::vector<std::shared_ptr<AccountMessages::CUserContextsChangeResponse>> notices;
    for (const auto& message :
         kernel.asker->Received(AccountMessages::CUserContextsChangeResponse::GetClassType()))
    {
        auto notice = std::dynamic_pointer_cast<AccountMessages::CUserContextsChangeResponse>(message);
        if (notice->GetRequestId() != 0)
            notices.push_back(std::move(notice));
    }
    return notices;
}

/// The text of the exception `operation` throws; "no exception" when it
/// throws none.
inline std::string FailureOf(const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "no exception";
}

/// Identification of `uuid` that any stored version matches.
inline Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification Identification(
    const std::string& uuid)
{
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    identification.mutable_uuid()->set_uuid(uuid);
    identification.set_versionguard(-1);
    return identification;
}

inline Brix::Common::DataDefinition::Security::NativeUserData UserData(bool enabled = true)
{
    Brix::Common::DataDefinition::Security::NativeUserData data;
    data.set_accoutenabled(enabled);
    // An interval of 0 days would expire the password a second after it is
    // set, so a log-in just after a change would depend on the clock.
    data.set_passwordexpirationintervaldays(90);
    data.set_havetochangepassword(false);
    data.set_autologouttimeminutes(30);
    data.set_fullusername("Full Name");
    data.set_mailcontact("user@example.invalid");
    data.set_phonecontact("+420000000000");
    return data;
}

/// Creates a native user as `acting` and returns the new user's identification.
inline Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification CreateNativeUser(
    CSecurityKernel& kernel, const std::string& login,
    const std::string& acting = CSecurityKernel::kAdministrator)
{
    auto request = std::make_shared<AccountMessages::CCreateNativeUserRequest>();
    request->GetData().set_name(login);
    request->GetData().set_description("made by the test");
    request->SetPassword("Initial-Pass-1");
    request->SetNativeUserData(UserData());
    const auto response =
        kernel.Ask<AccountMessages::CCreateNativeUserResponse>(request, kernel.ContextOf(acting));
    return std::as_const(*response).GetIdentification();
}

/// A mapped domain group request's data for `sid`.
inline Brix::Common::DataDefinition::Security::MappedDomainSecurityGroupData GroupData(const std::string& sid)
{
    Brix::Common::DataDefinition::Security::MappedDomainSecurityGroupData data;
    data.set_domainsecuritygroupsid(sid);
    data.set_accoutenabled(true);
    data.set_autologouttimeminutes(15);
    data.set_mailcontact("group@example.invalid");
    data.set_phonecontact("");
    return data;
}

inline Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification CreateMappedGroup(
    CSecurityKernel& kernel, const std::string& name, const std::string& sid)
{
    auto request = std::make_shared<AccountMessages::CCreateMappedDomainSecurityGroupRequest>();
    request->GetData().set_name(name);
    request->SetGroupData(GroupData(sid));
    const auto response = kernel.Ask<AccountMessages::CCreateMappedDomainSecurityGroupResponse>(
        request, kernel.ContextOf(CSecurityKernel::kAdministrator));
    return std::as_const(*response).GetIdentification();
}

/// A second factor of either kind that records what is done with it.
class CRecordingSecondFactors
{
public:
    struct Record
    {
        std::vector<std::string> madeFor;  // the request's user name, per object made
        std::vector<std::string> removed;  // the login of each dropped enrolment
    };

    /// Installs both kinds on the module.
    void InstallOn(Brix::Security::Server::CServerSecurityModule& module)
    {
        using Brix::Security::Server::SecondFactorKind;
        for (const auto kind : {SecondFactorKind::Service, SecondFactorKind::Totp})
        {
            module.GetSecondFactorKinds().Install(
                kind,
                [record = m_record, kind](const Brix::Security::Server::SecondFactorInputs& inputs)
                {
                    record->madeFor.push_back(inputs.userName);
                    return std::make_shared<CFactor>(record, static_cast<std::int32_t>(kind));
                });
        }
    }
    const Record& Get() const { return *m_record; }

private:
    class CFactor : public Brix::Security::Server::ISecondFactor
    {
    public:
        CFactor(std::shared_ptr<Record> record, std::int32_t type) : m_record(std::move(record)), m_type(type)
        {
        }
        bool Authenticate(bool& passed) override
        {
            passed = true;
            return false;
        }
        void Unlock() override {}
        void Remove() override
        {
            m_record->removed.push_back(login);
            state.clear();
        }
        std::int32_t GetType() const override { return m_type; }

    private:
        std::shared_ptr<Record> m_record;
        std::int32_t m_type;
    };

    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

}  // namespace Brix::Testing
