/*
 * Keeps a template's configuration history as a list of events inside its stored audit event
 * details. Recording a change loads that list, appends to it and writes the whole list back in the
 * caller's work, so history and template change together. The change uuid and time put into the
 * new event are the same ones given to the audit log, which ties the two together. The object's
 * change state must already reflect the current operation, so the template has to be stored before
 * its change is recorded.
 */
#include "database/mappers/staticgroups/TemplateHistory.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <ctime>

#include "database/mappers/AuditEventDetails.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "infrastructure/protobuf/ProtobufManager.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr std::int32_t kCreated = 1;
constexpr std::int32_t kRemoved = 3;
constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";

void SetUtcTime(Brix::Common::DataDefinition::Common::UTCTime& target,
                std::chrono::system_clock::time_point time)
{
    // The tm structure counts years from 1900 and months from 0, so March 2024 arrives as 124 and
    // 2 and is written as 2024 and 3. gmtime_r fills the local structure, where gmtime would share
    // a static one between threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    target.set_year(parts.tm_year + 1900);
    target.set_month(parts.tm_mon + 1);
    target.set_day(parts.tm_mday);
    target.set_hour(parts.tm_hour);
    target.set_minute(parts.tm_min);
    target.set_second(parts.tm_sec);
}

}  // namespace

void AppendTemplateChangeEvent(TemplateChanges& history, const std::string& changeUuid,
                               std::chrono::system_clock::time_point occurred,
                               const TemplateConfiguration* configuration)
{
    auto& event = *history.add_changes();
    event.mutable_changeuuid()->set_uuid(changeUuid);
    SetUtcTime(*event.mutable_occurred(), occurred);
    // Without a configuration the content field stays unset, which is how a removal differs from a
    // change to an empty configuration.
    if (configuration)
        *event.mutable_content() = *configuration;
}

void RecordTemplateChange(CTransactionWork& work, IStaticObjectChangesMapper& changes,
                          Brix::Common::Module::IAuditLog* audit, const std::string& templateUuid,
                          const TemplateConfiguration* configuration, const TemplateConfiguration& previous)
{
    const auto changeUuid = boost::uuids::random_generator()();
    // Cut to whole seconds once and used for the audit record, the events and the removal time, so
    // all of them agree.
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    if (audit)
    {
        Brix::Common::Module::IAuditLog::UuidBytes bytes{};
        std::copy(changeUuid.begin(), changeUuid.end(), bytes.begin());
        audit->AddChangeIdToLastLog(bytes);
        audit->AddOccurredToLastLog(now);
    }
    std::int32_t objectType = 0;
    std::int32_t state = 0;
    changes.GetObjectType(work, templateUuid, objectType, state);

    CAuditEventDetails::AuditHistories histories;
    TemplateChanges history;
    if (auto stored = CAuditEventDetails::Get(work, templateUuid);
        stored && stored->has_dynamicgrouptemplatechanges())
        history = stored->dynamicgrouptemplatechanges();
    // The first edit of a template without history yields two events, the old configuration and
    // then the new one; a creation yields one.
    if (history.changes_size() == 0 && state != kCreated)
        AppendTemplateChangeEvent(history, kNilUuid, now, &previous);
    AppendTemplateChangeEvent(history, boost::uuids::to_string(changeUuid), now, configuration);
    *histories.mutable_dynamicgrouptemplatechanges() = history;
    CAuditEventDetails::Update(
        work, templateUuid, histories,
        state == kRemoved ? std::optional(std::chrono::system_clock::time_point(now)) : std::nullopt);
}

bool ReadTemplateHistory(CTransactionWork& work, const std::string& templateUuid, TemplateChanges& changes)
{
    const auto stored = CAuditEventDetails::Get(work, templateUuid);
    if (!stored || !stored->has_dynamicgrouptemplatechanges())
        return false;
    // The internal fields are stripped from the caller's copy only. When false is returned above,
    // `changes` keeps what it held.
    changes = stored->dynamicgrouptemplatechanges();
    Brix::Common::Protobuf::CProtobufManager::RemoveProductInternalFields(&changes);
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
