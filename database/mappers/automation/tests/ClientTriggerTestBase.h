#pragma once
// What the client trigger tests share: client tasks written through their
// record and placed in the root group, so that the admin may use them and the
// reader may only read them; trigger groups made through the mapper; and the
// background processor switch, set for one scope.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/mappers/automation/tests/AutomationFixture.h"
#include "database/testing/DeadlockBlocker.h"

namespace Brix::Testing
{

/// Sets DISABLE_AUTOMATION_BACKGROUND_PROCESSOR (to `value`) or unsets it for
/// its lifetime, and restores what was there before.
class CBackgroundProcessorSwitch
{
public:
    explicit CBackgroundProcessorSwitch(std::optional<std::string> value);
    ~CBackgroundProcessorSwitch();
    CBackgroundProcessorSwitch(const CBackgroundProcessorSwitch&) = delete;
    CBackgroundProcessorSwitch& operator=(const CBackgroundProcessorSwitch&) = delete;

private:
    std::optional<std::string> m_previous;
};

/// A change listener that runs a callback on each recorded change, inside
/// the recording work.
class CChangeProbe : public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
    explicit CChangeProbe(std::function<void(Work&)> onChange) : m_onChange(std::move(onChange)) {}
    void RegisterChange(Work& work, std::int32_t, std::int32_t, const std::string&, const std::string&,
                        std::int32_t, std::int64_t, std::int64_t,
                        const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord&) override
    {
        m_onChange(work);
    }

private:
    std::function<void(Work&)> m_onChange;
};

class CClientTriggerTest : public CAutomationMapperTest
{
protected:
    using Identification = Mapper::StaticObjectIdentification;
    using Uuid = Mapper::Uuid;
    using TriggerConfiguration = Mapper::ClientTriggerConfiguration;

    static constexpr std::uint64_t kTriggerDomain = 0x07100000000004B1;
    static constexpr std::int32_t kTaskType = 7;

    /// A client task of the name, stored by the admin and placed in the
    /// root group; the mappers are restarted to see its access rights.
    std::string StoreTask(const std::string& name);
    /// A trigger group of the task made by the admin, after an audit entry
    /// was opened for its details.
    Identification CreateTrigger(const std::string& task, const std::string& description,
                                 std::int32_t triggerType = 1);
    /// The trigger group's numeric id.
    std::int32_t TriggerGroupId(const Identification& group);
    /// The latest guard of the trigger group.
    Identification Fresh(const Identification& group);

    static Uuid MakeUuid(const std::string& text);
    static TriggerConfiguration Configuration(std::int32_t triggerType, std::uint64_t createdAt = 0);
    /// Opens an audit entry the mapper adds its detail to.
    void OpenEntry();
    /// The uuids of the group's per-target rows' targets, sorted, joined by ",".
    std::string RowTargets(const Identification& group);
    /// Fills the rows that the blocker deadlocks over and has the work of the
    /// `nth` change recorded from now on made its victim; the test calls
    /// Finish on the blocker after the operation.
    std::unique_ptr<CDeadlockBlocker> DeadlockAtChange(int nth);
};

}  // namespace Brix::Testing
