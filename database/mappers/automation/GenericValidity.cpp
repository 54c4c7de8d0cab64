/*
 * Reads and writes the configuration, validity and metadata of client tasks, server tasks and
 * server triggers, found by uuid text. Configuration reads go through LoadConfiguration inside the
 * work and HandOut after it, which also gives the caller the version guard. The caller passes that
 * guard back to the setters, where WriteWhileUnchanged loads the record again and drops the write
 * when the object has changed since. ModifyServerTaskConfiguration takes no guard: it checks the
 * user's rights, then reads, changes and stores the record in one work.
 */
#include <boost/uuid/uuid_io.hpp>
#include <functional>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/automation/AutomationMapperGeneric.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// A configuration with its guard and user, as one attempt loaded it.
template <typename Configuration>
struct LoadedConfiguration
{
    bool found = false;
    Configuration configuration;
    std::int64_t guard = 0;
    // Stays empty for client tasks, whose fill does nothing.
    std::string user;
};

/// Loads the live record of the uuid text and hands it to `fill`.
template <typename Record, typename Configuration, typename Fill>
LoadedConfiguration<Configuration> LoadConfiguration(CTransactionWork& work, const std::string& uuid,
                                                     Fill&& fill)
{
    LoadedConfiguration<Configuration> loaded;
    Record record;
    // A miss returns the defaults with found still false, and fill is not called.
    if (!record.Load(work, uuid, false))
        return loaded;
    loaded.found = true;
    // A stored configuration that does not parse is handed on as the parser
    // left it.
    loaded.configuration.ParseFromString(record.configuration);
    loaded.guard = record.guard;
    // Called last, for what only some record types offer, such as the user's uuid. The caller
    // names Record and Configuration explicitly, as neither can be deduced from the arguments.
    fill(record, loaded);
    return loaded;
}

/// Hands out what an attempt loaded; false when the object was not live.
template <typename Configuration>
bool HandOut(LoadedConfiguration<Configuration>&& loaded, Configuration& configuration, std::int64_t& guard,
             std::string* user = nullptr)
{
    // Leaves every output untouched on a miss, so callers may keep earlier values in them.
    if (!loaded.found)
        return false;
    configuration = std::move(loaded.configuration);
    guard = loaded.guard;
    // Null when the caller has no user to receive, as for client tasks.
    if (user != nullptr)
        *user = std::move(loaded.user);
    return true;
}

/// Runs `write` with the loaded record when the object is live and has not
/// changed after `guard`; whether it ran.
template <typename Record, typename Write>
bool WriteWhileUnchanged(CTransactionWork& work, const std::string& uuid, std::int64_t guard, Write&& write)
{
    Record record;
    // The guard is compared only after a successful load, as the record has no usable guard before
    // that. With a stored guard of 5, a caller's 4 is refused and 5 passes. False does not tell a
    // missing object from a changed one.
    if (!record.Load(work, uuid, false) || record.guard > guard)
        return false;
    // Runs in the same work as the load above, so the comparison and the write are committed
    // together.
    write(record);
    return true;
}

}  // namespace

// Returns the configuration with the guard it was read under; a caller that judges it passes this
// guard on to SetClientTaskValidity.
bool CAutomationMapperGeneric::GetClientTaskConfiguration(const std::string& task,
                                                          ClientTaskConfiguration& configuration,
                                                          std::int64_t& guard)
{
    auto loaded = Run(
        [&](CTransactionWork& work)
        {
            return LoadConfiguration<CClientTaskRecord, ClientTaskConfiguration>(work, task,
                                                                                 [](const auto&, auto&) {});
        });
    return HandOut(std::move(loaded), configuration, guard);
}

// Like the client task read, but the fill also turns the record's user uuid into text, which
// HandOut moves to the caller.
bool CAutomationMapperGeneric::GetServerTaskConfiguration(const std::string& task,
                                                          ServerTaskConfiguration& configuration,
                                                          std::int64_t& guard, std::string& user)
{
    auto loaded = Run(
        [&](CTransactionWork& work)
        {
            return LoadConfiguration<CServerTaskRecord, ServerTaskConfiguration>(
                work, task,
                [](const CServerTaskRecord& record, auto& result)
                { result.user = boost::uuids::to_string(record.userUuid); });
        });
    return HandOut(std::move(loaded), configuration, guard, &user);
}

// The user handed out is the one the record keeps for the trigger's task, taken from taskUserUuid.
bool CAutomationMapperGeneric::GetServerTriggerConfiguration(const std::string& trigger,
                                                             ServerTriggerConfiguration& configuration,
                                                             std::int64_t& guard, std::string& user)
{
    auto loaded = Run(
        [&](CTransactionWork& work)
        {
            return LoadConfiguration<CServerTriggerRecord, ServerTriggerConfiguration>(
                work, trigger,
                [](const CServerTriggerRecord& record, auto& result)
                { result.user = boost::uuids::to_string(record.taskUserUuid); });
        });
    return HandOut(std::move(loaded), configuration, guard, &user);
}

// Records a verdict on the configuration the caller read under guard. False means that nothing was
// written, because the task is gone or has a newer guard, and the verdict should then be formed
// again. The reason is passed on even when valid is true.
bool CAutomationMapperGeneric::SetClientTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                                                     std::int64_t invalidReason)
{
    return Run(
        [&](CTransactionWork& work)
        {
            return WriteWhileUnchanged<CClientTaskRecord>(
                work, task, guard,
                [&](const CClientTaskRecord& record)
                { ClientTaskSetValidity(work, record.GetObjectUuid(), valid, invalidReason); });
        });
}

// Follows the same guarded path as the client task setter, with the server task record and its own
// procedure.
bool CAutomationMapperGeneric::SetServerTaskValidity(const std::string& task, std::int64_t guard, bool valid,
                                                     std::int64_t invalidReason)
{
    return Run(
        [&](CTransactionWork& work)
        {
            return WriteWhileUnchanged<CServerTaskRecord>(
                work, task, guard,
                [&](const CServerTaskRecord& record)
                { ServerTaskSetValidity(work, record.GetObjectUuid(), valid, invalidReason); });
        });
}

// The guard compared here is the trigger's own, as returned by GetServerTriggerConfiguration, not
// that of a task using it.
bool CAutomationMapperGeneric::SetServerTriggerValidity(const std::string& trigger, std::int64_t guard,
                                                        bool valid, std::int64_t invalidReason)
{
    return Run(
        [&](CTransactionWork& work)
        {
            return WriteWhileUnchanged<CServerTriggerRecord>(
                work, trigger, guard,
                [&](const CServerTriggerRecord& record)
                { ServerTriggerSetValidity(work, record.GetObjectUuid(), valid, invalidReason); });
        });
}

// Writes the metadata only while the task still has a guard no higher than the caller's, so
// metadata derived from an older configuration is not stored over a newer one.
bool CAutomationMapperGeneric::StoreServerTaskMetadata(const std::string& task, std::int64_t guard,
                                                       const ServerTaskMetadata& metadata)
{
    return Run(
        [&](CTransactionWork& work)
        {
            return WriteWhileUnchanged<CServerTaskRecord>(
                work, task, guard,
                [&](const CServerTaskRecord& record)
                { ServerTaskMetadataStore(work, record.id, task, metadata); });
        });
}

// The trigger counterpart of StoreServerTaskMetadata, with the same refusal by false.
bool CAutomationMapperGeneric::StoreServerTriggerMetadata(const std::string& trigger, std::int64_t guard,
                                                          const ServerTriggerMetadata& metadata)
{
    return Run(
        [&](CTransactionWork& work)
        {
            return WriteWhileUnchanged<CServerTriggerRecord>(
                work, trigger, guard,
                [&](const CServerTriggerRecord& record)
                { ServerTriggerMetadataStore(work, record.id, trigger, metadata); });
        });
}

bool CAutomationMapperGeneric::GetServerTaskMetadata(const std::string& task, ServerTaskMetadata& metadata)
{
    struct Found
    {
        bool found = false;
        ServerTaskMetadata metadata;
    };
    Found found = Run(
        [&](CTransactionWork& work)
        {
            // Each attempt starts from a copy of the caller's metadata, so whatever the lookup
            // does not set keeps the caller's value when the copy is assigned back.
            Found attempt{false, metadata};
            attempt.found = ServerTaskMetadataGetByUuid(work, task, attempt.metadata);
            return attempt;
        });
    metadata = std::move(found.metadata);
    return found.found;
}

// Unlike the task variant, the attempt starts from blank metadata, so nothing the caller had in
// the object is carried over.
bool CAutomationMapperGeneric::GetServerTriggerMetadata(const std::string& trigger,
                                                        ServerTriggerMetadata& metadata)
{
    struct Found
    {
        bool found = false;
        ServerTriggerMetadata metadata;
    };
    Found found = Run("CAutomationMapperGeneric::GetServerTriggerMetadata",
                      [&](CTransactionWork& work)
                      {
                          Found attempt;
                          attempt.found = ServerTriggerMetadataGetByUuid(work, trigger, attempt.metadata);
                          return attempt;
                      });
    // Assigned whether or not a row was found, so the return value has to be tested before
    // metadata is used.
    metadata = std::move(found.metadata);
    return found.found;
}

// False covers a missing task, a configuration that does not parse and a modifier that declines;
// in all three cases nothing is stored. A missing right throws instead. The modifier runs inside
// the work, so it may be called again with a freshly loaded configuration when an attempt is
// repeated.
bool CAutomationMapperGeneric::ModifyServerTaskConfiguration(const std::string& task, const std::string& user,
                                                             const ServerTaskModifier& modifier)
{
    return Run(
        [&](CTransactionWork& work)
        {
            // Asks for read and write together, as the modifier sees the configuration as well as
            // changing it. The check comes before the load, so a refused user gets the same error
            // whether or not the task exists.
            if (!m_hierarchy->IsUserAuthorized(user, task, true, false, true))
                throw Brix::Common::Security::CSecurityException("AuthorizeUser: User " + user +
                                                                 " is not authorized to access object " +
                                                                 task + " for:" + " read" + " write");
            CServerTaskRecord record;
            if (!record.Load(work, task, false))
                return false;
            ServerTaskConfiguration configuration;
            // The configuration is written back whole, so a partly parsed one must stop here:
            // storing it would replace the original bytes with the remainder.
            if (!configuration.ParseFromString(record.configuration))
                return false;
            if (!modifier(configuration))
                return false;
            record.configuration = configuration.SerializeAsString();
            // Passes the guard loaded in this same work, since the caller supplies none.
            record.Store(work, user, record.guard);
            return true;
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
