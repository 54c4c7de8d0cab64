/*
 * Collects the audit entries of one operation and sends them when the collecting object is
 * destroyed, so that they carry the operation's final outcome. Opening an entry fills in what is
 * known at once, later additions work on the newest entry only, and the destructor stamps the
 * shared values before it hands the entries to the module's bus. The outcome starts as failure, so
 * an operation left early, by an exception for example, is recorded as failed unless it set a
 * result first. The class takes no lock, so only one thread at a time may use it.
 */
#pragma once

#include <spdlog/spdlog.h>

#include <ctime>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/logs/LogTypeColumns.h"
#include "kernel/module/ModuleLogger.h"
#include "kernel/module/UtcTime.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/LogSymbols.h"

namespace Brix::Common::Module
{

/// Outcome of an audited operation.
enum AuditResult : std::int32_t
{
    AuditFailure = 0,
    AuditDenied = 1,
    AuditSuccess = 2,
};

/// Symbols of the audit log's records and the identifiers of its results.
namespace AuditSymbols
{
namespace Columns = Logs::LogTypeColumns::AUDIT_EVENT;
constexpr std::int32_t SourceUuid = Columns::SourceUuid;
constexpr std::int32_t Severity = Columns::Severity;
constexpr std::int32_t Occurred = Columns::Occurred;
constexpr std::int32_t User = Columns::Audit_User;
constexpr std::int32_t Domain = Columns::Audit_Domain;
constexpr std::int32_t Action = Columns::Audit_Action;
constexpr std::int32_t Detail = Columns::Audit_Detail;
constexpr std::int32_t Result = Columns::Audit_Result;
constexpr std::int32_t Target = Columns::Audit_Target;
constexpr std::int32_t ChangeId = Columns::Policy_ChangeId;

// Stored through SetResourceId and therefore separate from the small numbers of AuditResult; Send
// maps one to the other.
constexpr std::uint64_t ResultSuccess = Logs::Symbols::AuditResult::Success;
constexpr std::uint64_t ResultFailure = Logs::Symbols::AuditResult::Failure;
constexpr std::uint64_t ResultDenied = Logs::Symbols::AuditResult::Denied;

// Send uses just these two: success gets 1, while failure and denial both get 4.
constexpr std::int32_t SeverityInformation = 1;
constexpr std::int32_t SeverityError = 4;
}  // namespace AuditSymbols

/// The audit writer of one operation of `Module`. It collects entries while
/// it lives and, when destroyed, stamps outcome, severity, source, user and
/// time onto each and sends it on the module's bus. `Module` provides
/// GetBus(). A failing send never leaves the destructor; it is logged.
template <class Module>
class CAuditLog : public IAuditLog
{
public:
    /// `source` is the product instance identifier; `userContext` (possibly
    /// empty) names the user of entries that name none themselves.
    CAuditLog(Module& module, std::string source, Security::CUserContextPtr userContext)
        : m_module(module), m_source(std::move(source)), m_userContext(std::move(userContext))
    {
    }
    ~CAuditLog() override { Send(); }

    // A copy would hold the same entries and send them a second time from its own destructor.
    CAuditLog(const CAuditLog&) = delete;
    CAuditLog& operator=(const CAuditLog&) = delete;

    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override
    {
        Open(domain, target, action, detail);
    }
    void AddLog(TextId domain, const std::string& target, TextId action,
                const std::ostringstream& detail) override
    {
        // The caller leaves the stream open, as BeginIcuText and AppendIcuText do, and the closing
        // bracket is added here: "ICU(12;abc" becomes "ICU(12;abc)". Text that already went
        // through FinishIcuText belongs to the string overload, or it would end in two brackets.
        Open(domain, target, action, detail.str() + ")");
    }
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail,
                const std::string& user) override
    {
        auto& symbols = Open(domain, target, action, detail);
        // An empty user leaves the column unset, and Send then falls back to the user of
        // m_userContext.
        if (!user.empty())
        {
            symbols.SetUuid(AuditSymbols::User, user);
        }
    }

    void AddTargetToLastLog(const std::string& target) override
    {
        LastLog("AddTargetToLastLog").SetUuid(AuditSymbols::Target, target);
    }
    void AddTargetToLastLog(const UuidBytes& target) override
    {
        LastLog("AddTargetToLastLog").SetUuid(AuditSymbols::Target, target);
    }
    void AddDetailToLastLog(const std::string& detail) override
    {
        SetDetail(LastLog("AddDetailToLastLog"), detail);
    }
    void AddDetailToLastLog(const std::ostringstream& detail) override
    {
        SetDetail(LastLog("AddDetailToLastLog"), detail.str() + ")");
    }
    void AddOccurredToLastLog(const UtcTime& occurred) override
    {
        auto& symbols = LastLog("AddOccurredToLastLog");
        // The passage through time_t leaves whole seconds only.
        symbols.SetTime(AuditSymbols::Occurred, ToUtcTime(std::chrono::system_clock::to_time_t(occurred)));
    }
    void AddChangeIdToLastLog(const std::string& changeId) override
    {
        // Fetched before the check, so that a call without an open entry throws even when the
        // identifier is empty.
        auto& symbols = LastLog("AddChangeIdToLastLog");
        if (!changeId.empty())
        {
            symbols.SetUuid(AuditSymbols::ChangeId, changeId);
        }
    }
    void AddChangeIdToLastLog(const UuidBytes& changeId) override
    {
        auto& symbols = LastLog("AddChangeIdToLastLog");
        // A value-initialised identifier counts as none, like the empty string in the other
        // overload.
        if (changeId != UuidBytes{})
        {
            symbols.SetUuid(AuditSymbols::ChangeId, changeId);
        }
    }
    void AddUserToLastLog(const std::string& user) override
    {
        // A user set here takes precedence over the context's user, because Send fills the column
        // only where it is unset.
        auto& symbols = LastLog("AddUserToLastLog");
        if (!user.empty())
        {
            symbols.SetUuid(AuditSymbols::User, user);
        }
    }
    // Can't be switched back for this object, and it covers all of its entries, including those
    // opened before the call.
    void SetLogFailuresOnly() override { m_failuresOnly = true; }

    /// The operation's outcome (AuditResult); failure until set.
    void SetResult(std::int32_t result) { m_result = result; }
    std::int32_t GetResult() const { return m_result; }
    /// The entries opened so far, in order.
    const std::vector<std::shared_ptr<Message::Logs::CEventLogReceived>>& GetEntries() const
    {
        return m_entries;
    }

private:
    // Leaves an empty target or detail unset and returns the new entry's symbols for further
    // additions. The reference stays valid while m_entries grows, because the vector holds
    // pointers and the entry itself does not move.
    Logs::CSymbolContainer& Open(TextId domain, const std::string& target, TextId action,
                                 const std::string& detail)
    {
        auto entry = std::make_shared<Message::Logs::CEventLogReceived>(
            Message::Logs::CEventLogReceived::AuditBusLogType);
        auto& symbols = *entry->GetSymbolContainer();
        symbols.SetResourceId(AuditSymbols::Domain, static_cast<std::int64_t>(domain));
        symbols.SetResourceId(AuditSymbols::Action, static_cast<std::int64_t>(action));
        if (!target.empty())
        {
            symbols.SetUuid(AuditSymbols::Target, target);
        }
        if (!detail.empty())
        {
            SetDetail(symbols, detail);
        }
        // Added last, so a setter that throws leaves no half-filled entry behind for LastLog or
        // Send to find.
        m_entries.push_back(std::move(entry));
        return symbols;
    }

    // The detail, cut to its column's length as the log intake stores it.
    static void SetDetail(Logs::CSymbolContainer& symbols, const std::string& detail)
    {
        symbols.SetString(AuditSymbols::Detail,
                          Logs::CSymbolContainer::FitStringToColumn(AuditSymbols::Detail, detail));
    }

    // The operation's name serves only the error text, as in "AddUserToLastLog: There is no last
    // log".
    Logs::CSymbolContainer& LastLog(const char* operation)
    {
        if (m_entries.empty())
        {
            throw std::runtime_error(std::string(operation) + ": There is no last log");
        }
        return *m_entries.back()->GetSymbolContainer();
    }

    // Runs from the destructor, possibly while another exception unwinds the stack, and an
    // exception leaving a noexcept function ends the process. Reading the user and fetching the
    // bus therefore lie inside the try block too.
    void Send() noexcept
    {
        auto entries = std::move(m_entries);
        // Only success is suppressed: with m_failuresOnly set, a denied operation is still sent.
        if (entries.empty() || (m_failuresOnly && m_result == AuditSuccess))
        {
            return;
        }
        // Failure is the starting assumption, so a result outside AuditResult, 7 for example, is
        // logged as a failure with severity 4. A denial changes the result but keeps that
        // severity.
        std::int32_t severity = AuditSymbols::SeverityError;
        std::uint64_t result = AuditSymbols::ResultFailure;
        if (m_result == AuditSuccess)
        {
            severity = AuditSymbols::SeverityInformation;
            result = AuditSymbols::ResultSuccess;
        }
        else if (m_result == AuditDenied)
        {
            result = AuditSymbols::ResultDenied;
        }
        try
        {
            const std::string user = m_userContext ? m_userContext->GetUserUuid() : std::string();
            const auto bus = m_module.GetBus();
            for (const auto& entry : entries)
            {
                auto& symbols = *entry->GetSymbolContainer();
                symbols.SetInt64(AuditSymbols::Severity, severity);
                if (!m_source.empty())
                {
                    symbols.SetUuid(AuditSymbols::SourceUuid, m_source);
                }
                symbols.SetResourceId(AuditSymbols::Result, static_cast<std::int64_t>(result));
                if (!symbols.Contains(AuditSymbols::User) && !user.empty())
                {
                    symbols.SetUuid(AuditSymbols::User, user);
                }
                // The time filled in here is taken at sending, when the operation is over; an
                // entry that must show an earlier moment needs AddOccurredToLastLog.
                if (!symbols.Contains(AuditSymbols::Occurred))
                {
                    symbols.AddCurrentTime(AuditSymbols::Occurred);
                }
                // Has to follow the last setter, since from the next step on the entry is shared
                // with the bus.
                entry->SetReadOnly();
                if (!bus)
                {
                    // Caught below and turned into the warning. The bus is the same for all
                    // entries, so the first one already ends the loop.
                    throw std::runtime_error("no bus to send the audit entry on");
                }
                // The message travels under a newly made context; the acting user is told by the
                // User column instead.
                bus->SendMessage(entry, std::make_shared<Security::CUserContext>());
            }
        }
        catch (const std::exception& e)
        {
            // Before the log intake subscribes (early start-up, late stop)
            // nobody takes the entry; the operation itself is not affected.
            GetModuleLogger()->warn("Audit log entry was not sent: {}", e.what());
        }
    }

    // Held by reference and used by the destructor, so the module must outlive this object.
    Module& m_module;
    bool m_failuresOnly = false;
    std::int32_t m_result = AuditFailure;
    std::string m_source;
    Security::CUserContextPtr m_userContext;
    std::vector<std::shared_ptr<Message::Logs::CEventLogReceived>> m_entries;
};

}  // namespace Brix::Common::Module
