#pragma once

#include <Poco/AccessExpireLRUCache.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Authentication/cloning_ticket_answer_proto.pb.h"
#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "Services/Authentication/cloning_validation.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/dialect/DatabaseType.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/security/DeviceStorage.h"
#include "database/security/RecordLoadType.h"
#include "security/common/Cache.h"

namespace spdlog
{
class logger;
}

namespace Brix::Authentication::Common
{
class IBlacklistStorage;
class IFingerprintComparer;
}  // namespace Brix::Authentication::Common

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

class ICloningValidationMapper;
class ICredentialMapper;
class IDeviceFingerprintHashMapper;
class IDeviceFingerprintSaltMapper;
class IDeviceMapper;
class IHardwareMapper;

/// The size of the device storage's hardware candidate cache and the expiry
/// of an entry after its last access; tests shorten the expiry.
struct CCandidateCacheSettings
{
    std::size_t capacity = 5;
    long expiryMilliseconds = 120000;
};

/// The device storage of the authentication side over the authentication
/// mappers. Each operation opens its own transaction on the pool, named after
/// the operation, and repeats it after a deadlock; the removal of a computer
/// reaches it as a static-object change and removes the computer's device,
/// tickets and credentials inside the change's work.
///
/// Hardware is recognised by the fingerprint's salt, else by the hash of the
/// whole fingerprint, else among the candidates that share its BIOS serial
/// number and manufacturer (and, when those reach the search limit, its BIOS
/// uuid). Lists of many candidates are kept in a small cache, keyed by the
/// serial number and manufacturer joined. The mutex guards only the ticket in
/// process; the cache has its own locks and is used inside the transactions.
class CDeviceStorage : public Brix::Common::Database::IDeviceStorage,
                       public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    using HardwareList = std::vector<Hardware>;
    using CandidateCache =
        Brix::Authentication::Common::CCache<Poco::AccessExpireLRUCache, std::string, HardwareList>;

    using CandidateCacheSettings = CCandidateCacheSettings;

    /// The smallest candidate list that is cached, and the number of
    /// candidates by serial number at which the search by BIOS uuid follows.
    static constexpr std::int32_t kCachingThreshold = 20;
    static constexpr std::int32_t kPrimaryCandidateLimit = 1000;

    CDeviceStorage(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                   std::shared_ptr<CHierarchyMap> hierarchy, std::shared_ptr<IHardwareMapper> hardwareMapper,
                   std::shared_ptr<IDeviceFingerprintHashMapper> hashMapper,
                   std::shared_ptr<IDeviceFingerprintSaltMapper> saltMapper,
                   std::shared_ptr<IDeviceMapper> deviceMapper,
                   std::shared_ptr<ICloningValidationMapper> cloningValidationMapper,
                   std::shared_ptr<ICredentialMapper> credentialMapper,
                   std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> fingerprintComparer,
                   std::shared_ptr<Brix::Authentication::Common::IBlacklistStorage> blacklistStorage,
                   std::shared_ptr<spdlog::logger> logger, CandidateCacheSettings cacheSettings = {});
    ~CDeviceStorage() override;

    std::int32_t GetMapperType() override;
    void SetCloningTicketInProcess(const std::string& ticketUuid) override;
    void ClearCloningTicketInProcess() override;

    // ---- Hardware recognition ----

    void EstablishFingerprint(const DeviceFingerprint& fingerprint, const std::string& hardwareHint,
                              std::string& hardwareUuid) override;
    bool EstablishFingerprint(const DeviceFingerprint& fingerprint, std::string& hardwareUuid) override;
    Hardware ResolveNonExistingHardware(const DeviceEntity& device, const DeviceFingerprint& fingerprint,
                                        bool useFullFingerprint) override;
    void RemoveHardware(const std::string& hardwareUuid) override;
    void RemoveOrphanedHardwares() override;
    void RemoveAllHardwares() override;
    bool FindHardware(const DeviceFingerprint& fingerprint, Hardware& hardware) override;
    bool GetDeviceByUuid(const std::set<std::string>& deviceUuids, DeviceEntity& device) override;
    bool IsFingerprintReliable(const DeviceFingerprint& fingerprint) override;
    bool IsFingerprintMalformed(const DeviceFingerprint& fingerprint) override;
    bool GetHardware(const std::string& hardwareUuid, Hardware& hardware) override;
    bool GetHardwareByDevice(const std::string& deviceUuid, Hardware& hardware) override;

    // ---- Devices, master images and re-attachment ----

    void AddDevice(DeviceEntity& device, Hardware& hardware, const DeviceFingerprint& fingerprint,
                   const std::string& ticketUuid, const StoredCredential& credential) override;
    void MarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid,
                                 const ComputerMasterSettings& settings) override;
    void UnmarkDeviceAsMasterImage(const std::string& userUuid, const std::string& deviceUuid) override;
    void MarkDeviceAsHardwareMalformed(const std::string& deviceUuid) override;
    void UnmarkDeviceAsHardwareMalformed(const std::string& deviceUuid) override;
    bool MarkDeviceHardwareAsUnreliable(const std::string& userUuid, const std::string& deviceUuid,
                                        const DeviceListCallback& changedDevices) override;
    void ReattachFromUnreliableHardware(const std::string& previousHardwareUuid,
                                        const DeviceFingerprint& fingerprint, const std::string& deviceUuid,
                                        const std::string& ticketUuid) override;
    void ReattachFromMalformedHardware(const std::string& deviceUuid,
                                       const std::string& hardwareUuid) override;
    void ReattachToMalformedHardware(const std::string& deviceUuid, const std::string& hardwareUuid,
                                     const std::string& ticketUuid) override;
    void ReattachToNewHardware(const DeviceFingerprint& fingerprint, const std::string& deviceUuid,
                               const std::string& ticketUuid) override;
    void MapDeviceToHardware(const std::string& deviceUuid, const std::optional<std::string>& hardwareUuid,
                             const std::optional<DeviceEntity>& masterDevice) override;
    void RemoveDevice(const std::string& deviceUuid) override;
    bool GetDevice(const std::string& deviceUuid, DeviceEntity& device) override;
    void GetDeviceUuids(std::vector<std::string>& deviceUuids) override;
    void GetDevicesByHardware(const std::string& hardwareUuid, std::vector<DeviceEntity>& devices) override;
    bool FindDeviceByFQDN(const std::string& name, const std::string& staticGroupUuid,
                          DeviceEntity& device) override;
    std::string GetDeviceFQDNByUuid(const std::string& deviceUuid) override;
    bool GetNewestDeviceByHardware(const std::string& hardwareUuid, const std::string& staticGroupUuid,
                                   DeviceEntity& device) override;

    // ---- Cloning validation tickets ----

    std::string AddCloningValidationQuestion(const std::string& deviceUuid, const std::string& hardwareUuid,
                                             const std::string& targetDeviceName) override;
    void ResolveCloningValidationAnswer(const std::string& userUuid, const std::string& ticketUuid,
                                        CloningTicketAnswer answer, const ComputerMasterSettings& settings,
                                        const DeviceListCallback& changedDevices) override;
    void InsertValidation(const CloningValidation& ticket) override;
    void UpdateValidation(const CloningValidation& ticket) override;
    void RemoveValidation(const std::string& ticketUuid) override;
    bool GetValidation(const std::string& ticketUuid, CloningValidation& ticket) override;
    std::vector<Uuid> GetAllUnansweredCloningTickets(std::int32_t days, std::int32_t maximum) override;
    std::vector<Uuid> GetAllCloningTickets(std::int32_t days, std::int32_t maximum) override;

    // ---- Static-object changes ----

    /// A computer marked removed (3) or deleted (10) loses its device, tickets
    /// and credentials on the work's connection; the work commits them.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    /// Of the candidates in their order, skipping those whose stored
    /// fingerprint carries a salt and those marked malformed, the one that
    /// matches the fingerprint with the smallest difference (the earlier on a
    /// tie) goes into `best`; false when none matches.
    bool SelectBestCandidate(const DeviceFingerprint& fingerprint, const HardwareList& candidates,
                             Hardware& best) const;
    /// A fingerprint with the platform type, name and salt of the given one
    /// and version 0.
    static DeviceFingerprint MakeReducedFingerprint(const DeviceFingerprint& fingerprint);

private:
    /// Runs `body` in a new transaction of that name, again after a deadlock
    /// or a retry request; `body` commits where the operation writes.
    void Framed(const char* name, const std::function<void(CTransaction&)>& body);

    // Recognition, inside the caller's transaction.
    bool LookUpHardware(const DeviceFingerprint& fingerprint, Hardware& hardware, otl_connect& connection);
    bool GetHardwareBySmbiosData(const DeviceFingerprint& fingerprint, Hardware& hardware,
                                 otl_connect& connection);
    /// The best candidate of the list that is still stored and not marked
    /// malformed, read from its row: the candidate searches return a
    /// hardware's uuid and fingerprint only.
    bool ChooseStoredCandidate(const DeviceFingerprint& fingerprint, const HardwareList& candidates,
                               Hardware& hardware, otl_connect& connection);
    bool EstablishHardware(const DeviceFingerprint& fingerprint, Hardware& hardware, otl_connect& connection);
    void CreateHardware(const DeviceFingerprint& fingerprint, Hardware& hardware, otl_connect& connection);
    void AppendToCachedCandidates(const DeviceFingerprint& fingerprint, const Hardware& hardware);
    void StoreFingerprintHash(std::int32_t hardwareId, const std::string& hardwareUuid,
                              const std::string& hash, otl_connect& connection);
    void StoreFingerprintSalt(const std::string& hardwareUuid, const std::string& salt,
                              otl_connect& connection);
    void RemoveFingerprintSalt(Hardware& hardware, otl_connect& connection);
    void RemoveFingerprintHashes(const std::string& hardwareUuid, otl_connect& connection);
    void MarkHardwareUnreliable(Hardware& hardware, otl_connect& connection);
    void RemoveHardware(const std::string& hardwareUuid, otl_connect& connection);

    // Devices, inside the caller's transaction.
    /// Loads the device or the hardware with an exclusive lock; `missing` is
    /// the runtime error when it is not stored.
    DeviceEntity LoadDeviceForChange(const std::string& deviceUuid, const std::string& missing,
                                     otl_connect& connection);
    Hardware LoadHardwareForChange(const std::string& hardwareUuid, const std::string& missing,
                                   otl_connect& connection);
    /// Writes the device whether or not it is stored.
    void SaveDevice(const DeviceEntity& device, otl_connect& connection);
    void StoreDevice(const DeviceEntity& device, otl_connect& connection);
    void MapDeviceToHardware(const std::string& deviceUuid, const std::string& hardwareUuid,
                             otl_connect& connection);
    void RemoveDeviceData(const std::string& deviceUuid, otl_connect& connection);
    void MarkDeviceAsMasterImage(const std::string& deviceUuid, const ComputerMasterSettings& settings,
                                 otl_connect& connection);
    void UnmarkDeviceAsMasterImage(const std::string& deviceUuid, otl_connect& connection);
    void MarkDeviceHardwareAsUnreliable(const std::string& userUuid, const std::string& deviceUuid,
                                        std::vector<std::string>& changedDevices, otl_connect& connection);
    void SetDeviceMalformedMark(const char* operation, const std::string& deviceUuid, bool malformed);
    /// The user's read and write on the device, or the hierarchy's refusal.
    void AuthorizeReadWrite(const std::string& userUuid, const std::string& deviceUuid);

    // The access hierarchy.
    /// Whether the static group is on the computer's path of groups.
    bool IsComputerInGroup(const std::string& computerUuid, const std::string& groupUuid);
    std::shared_ptr<CHierarchyMap::CUniqueModifier> MakeExclusiveModifier(const std::string& operation);

    /// Gives the ticket the answer and the current time as its update time.
    void RecordAnswer(CloningValidation& ticket, CloningTicketAnswer answer, otl_connect& connection);
    std::vector<Uuid> TicketUuids(bool unansweredOnly, std::int32_t days, std::int32_t maximum);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    std::shared_ptr<IHardwareMapper> m_hardwareMapper;
    std::shared_ptr<IDeviceFingerprintHashMapper> m_hashMapper;
    std::shared_ptr<IDeviceFingerprintSaltMapper> m_saltMapper;
    std::shared_ptr<IDeviceMapper> m_deviceMapper;
    std::shared_ptr<ICloningValidationMapper> m_cloningValidationMapper;
    std::shared_ptr<ICredentialMapper> m_credentialMapper;
    std::shared_ptr<Brix::Authentication::Common::IFingerprintComparer> m_fingerprintComparer;
    std::shared_ptr<Brix::Authentication::Common::IBlacklistStorage> m_blacklistStorage;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<CandidateCache> m_candidateCache;
    /// Makes the read, copy and write of a cached list one step, so that two
    /// creations of hardware under one key both stay in it.
    std::mutex m_candidateCacheMutex;
    std::mutex m_mutex;
    std::string m_cloningTicketInProcess;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
