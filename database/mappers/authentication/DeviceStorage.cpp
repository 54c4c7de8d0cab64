// The device storage's construction, its operation frame, the ticket in
// process and the plain reads and writes of devices, hardware and tickets.
#include "database/mappers/authentication/DeviceStorage.h"

#include <spdlog/spdlog.h>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/mappers/authentication/CloningValidationRecord.h"
#include "database/mappers/types/MapperType.h"
#include "database/security/CloningValidationMapper.h"
#include "database/security/DeviceMapper.h"
#include "database/security/HardwareMapper.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

// Takes shared ownership of the collaborators and builds its own candidate cache. The capacity is
// cast to long for the cache's constructor, and the expiry is given in milliseconds.
CDeviceStorage::CDeviceStorage(
    DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    std::shared_ptr<CHierarchyMap> hierarchy, std::shared_ptr<IHardwareMapper> hardwareMapper,
    std::shared_ptr<IDeviceFingerprintHashMapper> hashMapper,
    std::shared_ptr<IDeviceFingerprintSaltMapper> saltMapper, std::shared_ptr<IDeviceMapper> deviceMapper,
    std::shared_ptr<ICloningValidationMapper> cloningValidationMapper,
    std::shared_ptr<ICredentialMapper> credentialMapper,
    std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> fingerprintComparer,
    std::shared_ptr<Brix::Authentication::Common::IBlacklistStorage> blacklistStorage,
    std::shared_ptr<spdlog::logger> logger, CandidateCacheSettings cacheSettings)
    : m_databaseType(type),
      m_pool(std::move(pool)),
      m_hierarchy(std::move(hierarchy)),
      m_hardwareMapper(std::move(hardwareMapper)),
      m_hashMapper(std::move(hashMapper)),
      m_saltMapper(std::move(saltMapper)),
      m_deviceMapper(std::move(deviceMapper)),
      m_cloningValidationMapper(std::move(cloningValidationMapper)),
      m_credentialMapper(std::move(credentialMapper)),
      m_fingerprintComparer(std::move(fingerprintComparer)),
      m_blacklistStorage(std::move(blacklistStorage)),
      m_logger(std::move(logger)),
      m_candidateCache(std::make_shared<CandidateCache>(static_cast<long>(cacheSettings.capacity),
                                                        cacheSettings.expiryMilliseconds))
{
}

CDeviceStorage::~CDeviceStorage() = default;

std::int32_t CDeviceStorage::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::DeviceStorage);
}

// Runs `body` in a named transaction under the retry helper. The body may run more than once, so
// it must reset any output it appends to and have no side effects outside the transaction that
// cannot be repeated. Committing is left to the body: the reads do not commit, while the writes do
// so as their last step.
void CDeviceStorage::Framed(const char* name, const std::function<void(CTransaction&)>& body)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // Created inside the retried function so that each attempt
                                    // gets a transaction of its own instead of reusing one that
                                    // failed.
                                    CTransaction transaction(m_pool, name);
                                    body(transaction);
                                });
}

// There is one slot for the whole storage object, so setting a second ticket replaces the first.
// The mutex guards the string against concurrent setters and clearers.
void CDeviceStorage::SetCloningTicketInProcess(const std::string& ticketUuid)
{
    std::lock_guard lock(m_mutex);
    m_cloningTicketInProcess = ticketUuid;
}

// An empty string stands for no ticket. The call clears whatever ticket is set, without checking
// who set it.
void CDeviceStorage::ClearCloningTicketInProcess()
{
    std::lock_guard lock(m_mutex);
    m_cloningTicketInProcess.clear();
}

// Returns false when no such hardware is stored. The result is carried out of the lambda by
// reference, and a repeated attempt simply overwrites it.
bool CDeviceStorage::GetHardware(const std::string& hardwareUuid, Hardware& hardware)
{
    bool found = false;
    Framed("CDeviceStorage::GetHardware",
           [&](CTransaction& transaction)
           {
               found = m_hardwareMapper->Load(hardwareUuid, hardware, transaction.GetConnection(),
                                              RecordLoadType::Plain);
           });
    return found;
}

// Reads without asking for a lock on the row, so the device can change once the call has returned.
bool CDeviceStorage::GetDevice(const std::string& deviceUuid, DeviceEntity& device)
{
    bool found = false;
    Framed("CDeviceStorage::GetDevice",
           [&](CTransaction& transaction)
           {
               found = m_deviceMapper->GetDevice(deviceUuid, device, transaction.GetConnection(),
                                                 RecordLoadType::Plain);
           });
    return found;
}

void CDeviceStorage::GetDeviceUuids(std::vector<std::string>& deviceUuids)
{
    Framed("CDeviceStorage::GetDeviceUuids",
           [&](CTransaction& transaction)
           {
               // Emptied inside the body, so a repeated attempt starts again from nothing.
               deviceUuids.clear();
               m_deviceMapper->GetDeviceUuids(deviceUuids, transaction.GetConnection());
           });
}

void CDeviceStorage::GetDevicesByHardware(const std::string& hardwareUuid, std::vector<DeviceEntity>& devices)
{
    Framed("CDeviceStorage::GetDevicesByHardware", [&](CTransaction& transaction)
           { m_deviceMapper->GetDevicesByHardware(hardwareUuid, devices, transaction.GetConnection()); });
}

// Returns the first stored device in the set's order, which is the order of the uuid strings. With
// {"a", "b", "c"} and only "b" and "c" stored, it returns "b" and never asks for "c". An empty set
// gives false without a lookup.
bool CDeviceStorage::GetDeviceByUuid(const std::set<std::string>& deviceUuids, DeviceEntity& device)
{
    bool found = false;
    Framed("DeviceStorage::GetDeviceByUuid",
           [&](CTransaction& transaction)
           {
               // Reset for each attempt; with an empty set the loop would not assign it.
               found = false;
               for (const std::string& uuid : deviceUuids)
                   if ((found = m_deviceMapper->GetDevice(uuid, device, transaction.GetConnection(),
                                                          RecordLoadType::Plain)))
                       return;
           });
    return found;
}

// Follows the device's hardware uuid to the hardware row. False can mean that the device is
// missing or that its hardware is, and the caller cannot tell which.
bool CDeviceStorage::GetHardwareByDevice(const std::string& deviceUuid, Hardware& hardware)
{
    bool found = false;
    Framed("CDeviceStorage::GetHardwareByDevice",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               DeviceEntity device;
               // The && skips the hardware lookup when the device is missing, as there is then no
               // uuid to search for. Both reads use the one connection and so the same
               // transaction.
               found = m_deviceMapper->GetDevice(deviceUuid, device, connection, RecordLoadType::Plain) &&
                       m_hardwareMapper->Load(device.hw_uuid().uuid(), hardware, connection,
                                              RecordLoadType::Plain);
           });
    return found;
}

void CDeviceStorage::InsertValidation(const CloningValidation& ticket)
{
    Framed("CDeviceStorage::InsertValidation",
           [&](CTransaction& transaction)
           {
               m_cloningValidationMapper->InsertValidation(ticket, transaction.GetConnection());
               // Comes after the insert, so an exception from the mapper skips the commit.
               transaction.Commit();
           });
}

// Reports nothing about whether the ticket existed.
void CDeviceStorage::RemoveValidation(const std::string& ticketUuid)
{
    Framed("CDeviceStorage::RemoveValidation",
           [&](CTransaction& transaction)
           {
               m_cloningValidationMapper->RemoveValidation(ticketUuid, transaction.GetConnection());
               transaction.Commit();
           });
}

// `ticket` is only meaningful when the result is true.
bool CDeviceStorage::GetValidation(const std::string& ticketUuid, CloningValidation& ticket)
{
    bool found = false;
    Framed("CDeviceStorage::GetValidation",
           [&](CTransaction& transaction)
           {
               found = m_cloningValidationMapper->GetValidation(
                   ticketUuid, ticket, transaction.GetConnection(), RecordLoadType::Plain);
           });
    return found;
}

// Differs from GetAllCloningTickets only in the flag that selects the record's query.
std::vector<CDeviceStorage::Uuid> CDeviceStorage::GetAllUnansweredCloningTickets(std::int32_t days,
                                                                                 std::int32_t maximum)
{
    return TicketUuids(true, days, maximum);
}

std::vector<CDeviceStorage::Uuid> CDeviceStorage::GetAllCloningTickets(std::int32_t days,
                                                                       std::int32_t maximum)
{
    return TicketUuids(false, days, maximum);
}

// Common part of the two ticket lists. The flag chooses both the transaction's name and the query,
// while `days` and `maximum` are handed to the record unchanged, so any limits on them are not
// checked here.
std::vector<CDeviceStorage::Uuid> CDeviceStorage::TicketUuids(bool unansweredOnly, std::int32_t days,
                                                              std::int32_t maximum)
{
    std::vector<CCloningValidationRecord> tickets;
    Framed(unansweredOnly ? "CDeviceStorage::GetAllUnansweredCloningTickets"
                          : "CDeviceStorage::GetAllCloningTickets",
           [&](CTransaction& transaction)
           {
               // Drops the tickets of an earlier attempt, which could otherwise be listed twice.
               tickets.clear();
               if (unansweredOnly)
                   CCloningValidationRecord::GetUnansweredTop(transaction.GetConnection(), m_databaseType,
                                                              days, maximum, tickets);
               else
                   CCloningValidationRecord::GetAllTop(transaction.GetConnection(), m_databaseType, days,
                                                       maximum, tickets);
           });
    // The conversion runs after the frame has ended, so the transaction is not held open for it.
    // The vector is sized in advance and filled by index, which keeps the query's order; no
    // tickets give an empty vector.
    std::vector<Uuid> uuids(tickets.size());
    for (std::size_t i = 0; i < tickets.size(); ++i)
        uuids[i].set_uuid(tickets[i].uuid);
    return uuids;
}

// Answers from the hierarchy map and opens no transaction of its own. The value is the computer's
// `computer_name` as the map holds it, and an unknown device gives an empty string, which looks
// the same as a computer with an empty name.
std::string CDeviceStorage::GetDeviceFQDNByUuid(const std::string& deviceUuid)
{
    const auto computer = m_hierarchy->GetComputer(deviceUuid);
    return computer ? computer->computer_name : std::string();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
