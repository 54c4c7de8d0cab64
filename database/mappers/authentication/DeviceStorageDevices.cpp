// The device storage's devices and hardware: adding, finding and removing
// them, and the removal of a removed computer's device.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/authentication/CurrentUtcTime.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/security/CloningValidationMapper.h"
#include "database/security/CredentialMapper.h"
#include "database/security/DeviceFingerprintSaltMapper.h"
#include "database/security/DeviceMapper.h"
#include "database/security/HardwareMapper.h"
#include "database/transactions/DatabaseRetryException.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::Services::Authentication::EntityIdentification;
using Brix::Common::Services::Authentication::EntityType;

namespace
{

// Group paths are read in the name of the system user.
constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";
// RegisterChange compares the integers of a change with these three values, so they have to stay
// equal to the numbers a change carries; it ignores everything else.
constexpr std::int32_t kComputerObjectType = 11;
constexpr std::int32_t kMarkedRemoved = 3;
constexpr std::int32_t kDeleted = 10;

}  // namespace

// The exclusive load lets a caller change the device and write it back in the same transaction
// without another writer coming in between. The caller supplies the text for a missing device, so
// the error names the failed operation, and the throw leaves the body before its commit.
CDeviceStorage::DeviceEntity CDeviceStorage::LoadDeviceForChange(const std::string& deviceUuid,
                                                                 const std::string& missing,
                                                                 otl_connect& connection)
{
    DeviceEntity device;
    if (!m_deviceMapper->GetDevice(deviceUuid, device, connection, RecordLoadType::Exclusive))
        throw std::runtime_error(missing);
    return device;
}

// Counterpart of LoadDeviceForChange for the hardware row. ReattachFromUnreliableHardware calls
// the mapper directly instead, because missing hardware is no error there.
CDeviceStorage::Hardware CDeviceStorage::LoadHardwareForChange(const std::string& hardwareUuid,
                                                               const std::string& missing,
                                                               otl_connect& connection)
{
    Hardware hardware;
    if (!m_hardwareMapper->Load(hardwareUuid, hardware, connection, RecordLoadType::Exclusive))
        throw std::runtime_error(missing);
    return hardware;
}

void CDeviceStorage::SaveDevice(const DeviceEntity& device, otl_connect& connection)
{
    // The string only fills the mapper's parameter; nothing reads it afterwards.
    std::string uuid;
    m_deviceMapper->InsertDevice(device, uuid, connection);
}

// Fills in defaults on a copy, so the caller's object does not show them. Methods that change a
// loaded device call SaveDevice directly, which writes it as it stands.
void CDeviceStorage::StoreDevice(const DeviceEntity& device, otl_connect& connection)
{
    DeviceEntity stored = device;
    // A missing creation time sets both times to the same moment and replaces a last login that
    // was given without it. When a creation time is present, both fields are stored as given.
    if (!stored.has_created_at())
    {
        SetToCurrentUtcTime(*stored.mutable_created_at());
        *stored.mutable_last_login() = stored.created_at();
    }
    // Settings that came with the device are kept, whether or not they describe a master image.
    if (!stored.has_master_settings())
        stored.mutable_master_settings()->set_is_master(false);
    SaveDevice(stored, connection);
}

void CDeviceStorage::MapDeviceToHardware(const std::string& deviceUuid, const std::string& hardwareUuid,
                                         otl_connect& connection)
{
    // Only the hardware reference changes: the malformed flag and the master settings stay as
    // loaded, and the new uuid is not looked up here. The commit is the caller's.
    DeviceEntity device = LoadDeviceForChange(
        deviceUuid,
        "CDeviceStorage::MapDeviceToHardware : Device with uuid: " + deviceUuid + " doesnt exist.",
        connection);
    device.mutable_hw_uuid()->set_uuid(hardwareUuid);
    SaveDevice(device, connection);
}

void CDeviceStorage::AddDevice(DeviceEntity& device, Hardware& hardware, const DeviceFingerprint& fingerprint,
                               const std::string& ticketUuid, const StoredCredential& credential)
{
    // The body can run again after a deadlock, so it works on these locals and the parameters are
    // assigned once Framed has returned. If Framed throws, the caller's device and hardware are
    // unchanged.
    DeviceEntity added;
    Hardware attached;
    Framed("CDeviceStorage::AddDevice",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               m_credentialMapper->StoreCredential(credential, connection);
               // An earlier attempt may have filled this with hardware that was never committed.
               attached.Clear();
               EstablishHardware(fingerprint, attached, connection);
               added = device;
               // The hardware found for the fingerprint decides the uuid and the malformed flag,
               // whatever the caller had set, so it must be established before the device is
               // stored.
               added.mutable_hw_uuid()->set_uuid(attached.uuid().uuid());
               added.set_is_hardware_malformed(attached.is_malformed());
               StoreDevice(added, connection);
               // The ticket goes in the same transaction, so it disappears only if the credential,
               // the hardware and the device are stored as well.
               m_cloningValidationMapper->RemoveValidation(ticketUuid, connection);
               transaction.Commit();
           });
    device = std::move(added);
    hardware = std::move(attached);
}

// Does not commit, because it runs both in RemoveDevice's own transaction and on the connection of
// a static-object change. The hardware row is left alone, even if this was its last device.
void CDeviceStorage::RemoveDeviceData(const std::string& deviceUuid, otl_connect& connection)
{
    m_deviceMapper->RemoveDevice(deviceUuid, connection);
    // The mapper removes tickets by their own uuid, so those of the device are listed first.
    for (const CloningValidation& ticket :
         m_cloningValidationMapper->GetDeviceValidations(deviceUuid, connection))
        m_cloningValidationMapper->RemoveValidation(ticket.uuid().uuid(), connection);
    EntityIdentification entity;
    entity.set_type(EntityType::DEVICE);
    entity.mutable_uuid()->set_uuid(deviceUuid);
    m_credentialMapper->RemoveCredential(entity, connection);
}

void CDeviceStorage::RemoveDevice(const std::string& deviceUuid)
{
    Framed("CDeviceStorage::RemoveDevice",
           [&](CTransaction& transaction)
           {
               RemoveDeviceData(deviceUuid, transaction.GetConnection());
               transaction.Commit();
           });
}

void CDeviceStorage::RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                                    const std::string& objectUuid, const std::string&, std::int32_t operation,
                                    std::int64_t, std::int64_t, const CDatabaseRecord&)
{
    if (objectType != kComputerObjectType || (operation != kMarkedRemoved && operation != kDeleted))
        return;
    // The change carries the uuid in binary form, while the mappers are given text. There is no
    // Framed and no commit here: the removal takes effect together with the work that reported the
    // change.
    RemoveDeviceData(BinaryToUuid(objectUuid), work.GetConnection());
}

void CDeviceStorage::RemoveHardware(const std::string& hardwareUuid, otl_connect& connection)
{
    // Hardware that a device uses keeps its row, salt and hashes.
    std::vector<DeviceEntity> devices;
    // The check comes before the first deletion, so a refusal changes nothing and
    // RemoveAllHardwares can continue in the same transaction.
    m_deviceMapper->GetDevicesByHardware(hardwareUuid, devices, connection);
    if (!devices.empty())
        throw std::runtime_error(
            "CDeviceStorage::RemoveHardware: Unable to remove hardware - one or more devices using it!");
    m_hardwareMapper->Remove(hardwareUuid, connection);
    m_saltMapper->RemoveSaltByHardware(hardwareUuid, connection);
    RemoveFingerprintHashes(hardwareUuid, connection);
}

void CDeviceStorage::RemoveHardware(const std::string& hardwareUuid)
{
    Framed("CDeviceStorage::RemoveHardware",
           [&](CTransaction& transaction)
           {
               RemoveHardware(hardwareUuid, transaction.GetConnection());
               transaction.Commit();
           });
}

void CDeviceStorage::RemoveAllHardwares()
{
    // Declared outside the body because it is reported after the commit. With 10 entries of which
    // 3 are in use, 7 are removed and committed, and then the exception names 3; the exception
    // does not mean that nothing was removed.
    std::size_t failed = 0;
    try
    {
        Framed("CDeviceStorage::RemoveAllHardwares",
               [&](CTransaction& transaction)
               {
                   otl_connect& connection = transaction.GetConnection();
                   // Without this reset a repeated attempt would add its failures to those of the
                   // attempt before.
                   failed = 0;
                   std::vector<std::string> uuids;
                   m_hardwareMapper->GetAllUuids(uuids, connection);
                   for (const std::string& uuid : uuids)
                   {
                       try
                       {
                           RemoveHardware(uuid, connection);
                       }
                       catch (const CDatabaseRetryException&)
                       {
                           // A retry request has to reach Framed, which repeats the whole
                           // transaction. This handler stands first so that the next one cannot
                           // count the request as a failed entry.
                           throw;
                       }
                       catch (const std::runtime_error& error)
                       {
                           ++failed;
                           m_logger->debug("CDeviceStorage::RemoveAllHardwares: {}", error.what());
                       }
                   }
                   transaction.Commit();
               });
    }
    catch (...)
    {
        // The lists are dropped on failure too, so later searches read their candidates afresh.
        m_candidateCache->clear();
        throw;
    }
    m_candidateCache->clear();
    if (failed != 0)
        throw std::runtime_error("Failed to remove " + std::to_string(failed) + " hardware entries");
}

void CDeviceStorage::RemoveOrphanedHardwares()
{
    try
    {
        Framed("DeviceStorage::RemoveOrphanedHardwares",
               [&](CTransaction& transaction)
               {
                   m_hardwareMapper->CleanupOrphanedHardwares(transaction.GetConnection());
                   transaction.Commit();
               });
    }
    catch (...)
    {
        m_candidateCache->clear();
        throw;
    }
    // Nothing here learns which hardware was removed, so the whole cache is cleared instead of
    // single keys.
    m_candidateCache->clear();
}

bool CDeviceStorage::IsComputerInGroup(const std::string& computerUuid, const std::string& groupUuid)
{
    // An empty group matches no computer. A caller for which empty means no restriction has to
    // test that first, as GetNewestDeviceByHardware does.
    if (groupUuid.empty())
        return false;
    std::vector<std::string> groupUuids;
    std::vector<std::string> groupNames;
    m_hierarchy->GetGroupPathByComputerUuid(computerUuid, kSystemUser, groupUuids, groupNames);
    // Each level of the path counts: for a computer whose path holds groups A, B and C, asking for
    // B gives true.
    return std::find(groupUuids.begin(), groupUuids.end(), groupUuid) != groupUuids.end();
}

std::shared_ptr<CHierarchyMap::CUniqueModifier> CDeviceStorage::MakeExclusiveModifier(
    const std::string& operation)
{
    return std::make_shared<CHierarchyMap::CUniqueModifier>(*m_hierarchy, operation);
}

bool CDeviceStorage::FindDeviceByFQDN(const std::string& name, const std::string& staticGroupUuid,
                                      DeviceEntity& device)
{
    std::set<std::string> computers;
    // The modifier lives for this statement only, so it is gone before the transaction opens and
    // before IsComputerInGroup reads the hierarchy.
    MakeExclusiveModifier("Find devices by name")->FindComputersByName(name, computers);
    bool found = false;
    Framed("DeviceStorage::FindDeviceByFQDN",
           [&](CTransaction& transaction)
           {
               found = false;
               // Computers are tried in the order of the set, and the first one that is in the
               // group and has a stored device ends the body. The group test comes first, so no
               // device is read for a computer outside the group.
               for (const std::string& computer : computers)
                   if (IsComputerInGroup(computer, staticGroupUuid) &&
                       (found = m_deviceMapper->GetDevice(computer, device, transaction.GetConnection(),
                                                          RecordLoadType::Plain)))
                       return;
           });
    return found;
}

bool CDeviceStorage::GetNewestDeviceByHardware(const std::string& hardwareUuid,
                                               const std::string& staticGroupUuid, DeviceEntity& device)
{
    std::vector<DeviceEntity> devices;
    Framed("CDeviceStorage::GetNewestDeviceByHardware",
           [&](CTransaction& transaction)
           {
               m_deviceMapper->GetDevicesByHardware(hardwareUuid, devices, transaction.GetConnection());
               transaction.Commit();
           });
    // The group paths come from the hierarchy, after the transaction.
    for (const DeviceEntity& candidate : devices)
    {
        // The first device that passes is returned, so the result depends on the order in which
        // the mapper lists them.
        if (staticGroupUuid.empty() || IsComputerInGroup(candidate.uuid().uuid(), staticGroupUuid))
        {
            device = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
