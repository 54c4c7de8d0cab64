// The device storage's hardware recognition: salt, fingerprint hash and the
// candidate search by BIOS identifiers with its cache, the creation of
// hardware, and the operations built on them.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "Services/Authentication/fingerprint.pb.h"
#include "database/mappers/authentication/CurrentUtcTime.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/mappers/authentication/FingerprintHash.h"
#include "database/security/DeviceFingerprintHashMapper.h"
#include "database/security/DeviceFingerprintSaltMapper.h"
#include "database/security/DeviceMapper.h"
#include "database/security/HardwareMapper.h"
#include "database/transactions/Transaction.h"
#include "security/common/interfaces/BlacklistStorage.h"
#include "security/common/interfaces/FingerprintComparer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Authentication::Common::BlacklistType;
using Brix::Common::Services::Authentication::DeviceFingerprintHash;
using Brix::Common::Services::Authentication::DeviceFingerprintSalt;
using Brix::Common::Services::Authentication::HardwareDetectionReliability;

namespace
{

// Every comparison of this storage uses the default strategy.
constexpr std::int32_t kComparingStrategy = 0;

// The candidate cache's key: the BIOS serial number and manufacturer joined.
std::string CandidateKey(const Brix::Common::Services::Authentication::DeviceFingerprint& fingerprint)
{
    // The candidate search and AppendToCachedCandidates both build their key here. They must keep
    // doing so, or new hardware would be appended under a key that the search never reads.
    return fingerprint.bios_data().serial_number() + fingerprint.bios_data().manufacturer();
}

}  // namespace

// One BIOS serial number that is not blacklisted settles the question. Without it, the usable disk
// serial numbers and MAC addresses are added together and compared with a threshold that depends
// on the BIOS uuid.
bool CDeviceStorage::IsFingerprintReliable(const DeviceFingerprint& fingerprint)
{
    const auto& bios = fingerprint.bios_data();
    if (m_blacklistStorage->CountNotBlacklisted({bios.serial_number()}, BlacklistType::BiosSerialNumber) > 0)
        return true;
    std::vector<std::string> disks;
    for (const auto& disk : fingerprint.hdd_data())
        disks.push_back(disk.serial_number());
    std::vector<std::string> addresses;
    for (const auto& adapter : fingerprint.networ_adapter_data())
        addresses.push_back(adapter.mac_address());
    const std::int32_t usable =
        m_blacklistStorage->CountNotBlacklisted(disks, BlacklistType::HddSerialNumber) +
        m_blacklistStorage->CountNotBlacklisted(addresses, BlacklistType::MacAddress);
    const bool usableUuid =
        m_blacklistStorage->CountNotBlacklisted({bios.uuid()}, BlacklistType::BiosUuid) > 0;
    // A usable BIOS uuid lowers the demand by one. One usable disk and one usable MAC address give
    // 2, which is enough with the uuid but not without it, where a third identifier is needed.
    return usable >= (usableUuid ? 2 : 3);
}

bool CDeviceStorage::IsFingerprintMalformed(const DeviceFingerprint& fingerprint)
{
    return m_fingerprintComparer->IsMalformed(fingerprint, kComparingStrategy);
}

// Copies only the platform type, the FQDN and the salt. BIOS, disk and adapter data and the
// version are left unset, so the result carries no hardware identifiers to compare.
CDeviceStorage::DeviceFingerprint CDeviceStorage::MakeReducedFingerprint(const DeviceFingerprint& fingerprint)
{
    DeviceFingerprint reduced;
    reduced.set_device_platform_type(fingerprint.device_platform_type());
    reduced.set_fqdn(fingerprint.fqdn());
    reduced.set_salt(fingerprint.salt());
    return reduced;
}

// Picks the similar candidate with the smallest difference. When nothing qualifies it returns
// false and leaves best untouched, so callers may read best only after a true result.
bool CDeviceStorage::SelectBestCandidate(const DeviceFingerprint& fingerprint, const HardwareList& candidates,
                                         Hardware& best) const
{
    const Hardware* chosen = nullptr;
    std::int32_t smallest = 0;
    for (const Hardware& candidate : candidates)
    {
        // Salted hardware is found through its salt record alone, so it never competes here, and
        // neither does a candidate already marked malformed.
        if (!candidate.device_fingerprint().salt().empty() || candidate.is_malformed())
            continue;
        std::int32_t difference = 0;
        if (!m_fingerprintComparer->IsSimilar(fingerprint, candidate.device_fingerprint(), difference,
                                              kComparingStrategy))
            continue;
        // The comparison is strict, so the earlier candidate wins a tie: differences of 4, 2 and 2
        // select the second entry. The null check lets the first similar candidate in whatever its
        // difference is, since smallest starts at 0.
        if (chosen == nullptr || difference < smallest)
        {
            chosen = &candidate;
            smallest = difference;
        }
    }
    if (chosen != nullptr)
        best = *chosen;
    return chosen != nullptr;
}

// Works through the candidates from best to worst until one is confirmed by its stored row. Each
// failed pass removes the rejected uuid from the list, so the loop ends at the latest when the
// list is empty. The hardware argument is written only on success.
bool CDeviceStorage::ChooseStoredCandidate(const DeviceFingerprint& fingerprint,
                                           const HardwareList& candidates, Hardware& hardware,
                                           otl_connect& connection)
{
    // A candidate list holds no malformed marks, and a cached one may name
    // hardware that is gone: the chosen candidate is read from its row, and a
    // candidate that is malformed or gone gives way to the next best one.
    const HardwareList* remaining = &candidates;
    HardwareList narrowed;
    Hardware chosen;
    while (SelectBestCandidate(fingerprint, *remaining, chosen))
    {
        Hardware stored;
        if (m_hardwareMapper->Load(chosen.uuid().uuid(), stored, connection, RecordLoadType::Shared) &&
            !stored.is_malformed())
        {
            // The row just read is handed out, not the list entry, because the cached copy may be
            // older than the row.
            hardware = std::move(stored);
            return true;
        }
        // The list is copied only at the first rejection. The original may be the cached list that
        // other threads are reading, so entries may be erased from the private copy alone. Later
        // passes shrink that same copy.
        if (remaining != &narrowed)
        {
            narrowed = candidates;
            remaining = &narrowed;
        }
        // The chosen candidate is a copy, not a reference into the list, so its uuid stays valid
        // while entries are being erased.
        std::erase_if(narrowed, [&](const Hardware& candidate)
                      { return candidate.uuid().uuid() == chosen.uuid().uuid(); });
    }
    return false;
}

// Searches in two steps: first by BIOS serial number and manufacturer, through the cache, then
// with the BIOS uuid added if the first list was full. Both lists go through
// ChooseStoredCandidate, so a hit is confirmed by its row in either case.
bool CDeviceStorage::GetHardwareBySmbiosData(const DeviceFingerprint& fingerprint, Hardware& hardware,
                                             otl_connect& connection)
{
    const auto& bios = fingerprint.bios_data();
    const std::string key = CandidateKey(fingerprint);
    // The shared pointer keeps the list alive for this call even if the cache drops or replaces
    // the entry in the meantime.
    Poco::SharedPtr<HardwareList> candidates = m_candidateCache->get(key);
    if (candidates.isNull())
    {
        candidates = new HardwareList();
        m_hardwareMapper->GetByPrimaryIdentifiers(bios.serial_number(), bios.manufacturer(), *candidates,
                                                  true, connection, RecordLoadType::Shared);
        m_logger->info("GetHardwareBySmbiosData: {} HW candidates found by smbios serial number.",
                       candidates->size());
        // Only lists that reach the threshold are cached. A shorter one is read from the database
        // at each search, so hardware added to it later needs no cache update to be seen.
        if (candidates->size() >= static_cast<std::size_t>(kCachingThreshold))
            m_candidateCache->add(key, *candidates);
    }
    if (candidates->empty())
        return false;
    if (ChooseStoredCandidate(fingerprint, *candidates, hardware, connection))
        return true;
    // The first search stops at its limit: a full list may have left out the
    // hardware, which the BIOS uuid then finds.
    if (candidates->size() < static_cast<std::size_t>(kPrimaryCandidateLimit))
        return false;
    // This second list is used for this call only and does not enter the cache, whose key does not
    // contain the uuid.
    HardwareList byUuid;
    m_hardwareMapper->GetBySecondaryIdentifiers(bios.serial_number(), bios.manufacturer(), bios.uuid(),
                                                byUuid, connection, RecordLoadType::Shared);
    m_logger->info("GetHardwareBySmbiosData: {} HW candidates found by smbios uuid.", byUuid.size());
    return ChooseStoredCandidate(fingerprint, byUuid, hardware, connection);
}

// Tries the sources in a fixed order: the salt record, the fingerprint hash, then the BIOS search.
// A salted fingerprint never falls through to the later steps, and a malformed one without a salt
// stops before them, so EstablishHardware creates new hardware for it.
bool CDeviceStorage::LookUpHardware(const DeviceFingerprint& fingerprint, Hardware& hardware,
                                    otl_connect& connection)
{
    const bool malformed = IsFingerprintMalformed(fingerprint);
    // The salt alone decides for a salted fingerprint.
    if (!fingerprint.salt().empty())
    {
        DeviceFingerprintSalt salt;
        // An unknown salt and a salt whose hardware cannot be loaded both return false. The
        // malformed result computed above plays no part in this branch.
        return m_saltMapper->GetSaltBySalt(fingerprint.salt(), salt, connection) &&
               m_hardwareMapper->Load(salt.hw_uuid().uuid(), hardware, connection, RecordLoadType::Shared);
    }
    if (malformed)
        return false;
    DeviceFingerprintHash hash;
    if (m_hashMapper->GetHash(ComputeFingerprintHash(fingerprint), hash, connection))
    {
        // A hash names hardware only while the BIOS serial number agrees.
        Hardware stored;
        // If the hash points to missing hardware or the serial numbers differ, the search goes on
        // with the BIOS data instead of failing. Loading into a local object keeps rejected
        // hardware out of the caller's object, where a uuid may have been preset for
        // CreateHardware.
        if (m_hardwareMapper->Load(hash.hw_uuid().uuid(), stored, connection, RecordLoadType::Shared) &&
            stored.device_fingerprint().bios_data().serial_number() ==
                fingerprint.bios_data().serial_number())
        {
            hardware = std::move(stored);
            return true;
        }
    }
    return GetHardwareBySmbiosData(fingerprint, hardware, connection);
}

// Returns true if the hardware existed and false if it was created here. It does not commit: the
// look-up, the new hardware and its salt or hash record belong to the caller's transaction.
bool CDeviceStorage::EstablishHardware(const DeviceFingerprint& fingerprint, Hardware& hardware,
                                       otl_connect& connection)
{
    const bool salted = !fingerprint.salt().empty();
    if (LookUpHardware(fingerprint, hardware, connection))
    {
        // A fingerprint without a salt may have been matched by similarity, so its own hash is
        // recorded for the next look-up to hit directly. A salted one was found through its salt
        // record, which therefore exists already.
        if (!salted)
            StoreFingerprintHash(hardware.id(), hardware.uuid().uuid(), ComputeFingerprintHash(fingerprint),
                                 connection);
        return true;
    }
    // The hardware must be created first, because the records below refer to the id and uuid that
    // it has after being inserted and read back.
    CreateHardware(fingerprint, hardware, connection);
    if (salted)
        StoreFingerprintSalt(hardware.uuid().uuid(), fingerprint.salt(), connection);
    else
        StoreFingerprintHash(hardware.id(), hardware.uuid().uuid(), ComputeFingerprintHash(fingerprint),
                             connection);
    return false;
}

void CDeviceStorage::CreateHardware(const DeviceFingerprint& fingerprint, Hardware& hardware,
                                    otl_connect& connection)
{
    SetToCurrentUtcTime(*hardware.mutable_created_at());
    *hardware.mutable_device_fingerprint() = fingerprint;
    // The version is tested before the salt, so a salted fingerprint of version 0 gets
    // NO_INFORMATION and not DETECTION_DISABLED. Only the last branch, with a version and no salt,
    // asks the comparer whether the fingerprint is malformed.
    if (fingerprint.version() == 0)
    {
        hardware.set_reliability(HardwareDetectionReliability::NO_INFORMATION);
        hardware.set_is_malformed(false);
    }
    else if (!fingerprint.salt().empty())
    {
        hardware.set_reliability(HardwareDetectionReliability::DETECTION_DISABLED);
        hardware.set_is_malformed(false);
    }
    else
    {
        hardware.set_reliability(HardwareDetectionReliability::RELIABLE);
        hardware.set_is_malformed(IsFingerprintMalformed(fingerprint));
    }
    std::string uuid;
    // Insert reports the uuid of the new row, and the load then replaces the object with the
    // stored state. EstablishHardware relies on this for the numeric id that it writes into the
    // hash record.
    m_hardwareMapper->Insert(hardware, uuid, connection);
    m_hardwareMapper->Load(uuid, hardware, connection, RecordLoadType::Plain);
    // This happens before the caller commits, so after a rollback the cache can name hardware that
    // has no row. The row check in ChooseStoredCandidate passes over such an entry.
    AppendToCachedCandidates(fingerprint, hardware);
}

void CDeviceStorage::AppendToCachedCandidates(const DeviceFingerprint& fingerprint, const Hardware& hardware)
{
    // The cached list is shared with readers and never changed in place: a
    // grown copy replaces it. An expired entry is dropped by the look-up.
    const std::string key = CandidateKey(fingerprint);
    // Reading, copying and replacing must be one step. Without the lock, two threads could both
    // copy a list of 5 and each store 6 entries, losing one of the two additions.
    std::lock_guard lock(m_candidateCacheMutex);
    const Poco::SharedPtr<HardwareList> cached = m_candidateCache->get(key);
    // Without a cached list there is nothing to extend; the next search for this key reads the
    // database. Starting a list here with just the new hardware would hide the other candidates.
    if (cached.isNull())
        return;
    HardwareList grown = *cached;
    grown.push_back(hardware);
    m_candidateCache->update(key, grown);
}

// EstablishHardware also calls this when the hash itself led to the hardware, so InsertHash may be
// given a hash that is already stored.
void CDeviceStorage::StoreFingerprintHash(std::int32_t hardwareId, const std::string& hardwareUuid,
                                          const std::string& hash, otl_connect& connection)
{
    DeviceFingerprintHash record;
    record.set_hash(hash);
    record.set_hw_id(static_cast<std::uint32_t>(hardwareId));
    record.mutable_hw_uuid()->set_uuid(hardwareUuid);
    SetToCurrentUtcTime(*record.mutable_last_seen());
    m_hashMapper->InsertHash(record, connection);
}

void CDeviceStorage::StoreFingerprintSalt(const std::string& hardwareUuid, const std::string& salt,
                                          otl_connect& connection)
{
    DeviceFingerprintSalt record;
    record.set_salt(salt);
    record.mutable_hw_uuid()->set_uuid(hardwareUuid);
    SetToCurrentUtcTime(*record.mutable_last_seen());
    m_saltMapper->StoreSalt(record, connection);
}

// Deletes the salt record but clears the salt of the hardware only in memory. The caller has to
// write the hardware afterwards, as MarkHardwareUnreliable does.
void CDeviceStorage::RemoveFingerprintSalt(Hardware& hardware, otl_connect& connection)
{
    m_saltMapper->RemoveSaltByHardware(hardware.uuid().uuid(), connection);
    hardware.mutable_device_fingerprint()->clear_salt();
}

// Hashes are removed by their value, not by hardware, so all hashes of the hardware are read first
// and then deleted one at a time.
void CDeviceStorage::RemoveFingerprintHashes(const std::string& hardwareUuid, otl_connect& connection)
{
    std::vector<DeviceFingerprintHash> hashes;
    m_hashMapper->GetHashesByHardware(hardwareUuid, hashes, connection);
    for (const DeviceFingerprintHash& hash : hashes)
        m_hashMapper->RemoveHash(hash.hash(), connection);
}

// Update comes last so that a single write stores both the cleared salt and the new reliability.
// The caller commits.
void CDeviceStorage::MarkHardwareUnreliable(Hardware& hardware, otl_connect& connection)
{
    RemoveFingerprintSalt(hardware, connection);
    RemoveFingerprintHashes(hardware.uuid().uuid(), connection);
    hardware.set_reliability(HardwareDetectionReliability::UNRELIABLE);
    m_hardwareMapper->Update(hardware, connection);
}

// This only reads, so the transaction is not committed. The hardware argument is meaningful only
// when the result is true.
bool CDeviceStorage::FindHardware(const DeviceFingerprint& fingerprint, Hardware& hardware)
{
    bool found = false;
    Framed("CDeviceStorage::FindHardware", [&](CTransaction& transaction)
           { found = LookUpHardware(fingerprint, hardware, transaction.GetConnection()); });
    return found;
}

// The uuid is both input and output: a non-empty one is preset on the hardware for the case that
// it must be created, and the uuid of the hardware found or created comes back. The result tells
// whether it existed.
bool CDeviceStorage::EstablishFingerprint(const DeviceFingerprint& fingerprint, std::string& hardwareUuid)
{
    bool existed = false;
    std::string established;
    Framed("CDeviceStorage::EstablishFingerprint",
           [&](CTransaction& transaction)
           {
               Hardware hardware;
               if (!hardwareUuid.empty())
                   hardware.mutable_uuid()->set_uuid(hardwareUuid);
               existed = EstablishHardware(fingerprint, hardware, transaction.GetConnection());
               transaction.Commit();
               established = hardware.uuid().uuid();
           });
    // Assigned only after the transaction has ended, so an exception leaves the caller's uuid as
    // it was, and the lambda reads the original input however often it runs.
    hardwareUuid = established;
    return existed;
}

// Prefers the hinted hardware if the fingerprint belongs to it and otherwise establishes hardware
// as if there were no hint. A hint that cannot be loaded is an error, not a reason to fall back.
void CDeviceStorage::EstablishFingerprint(const DeviceFingerprint& fingerprint,
                                          const std::string& hardwareHint, std::string& hardwareUuid)
{
    Framed(
        "CDeviceStorage::EstablishFingerprint",
        [&](CTransaction& transaction)
        {
            otl_connect& connection = transaction.GetConnection();
            Hardware hint;
            if (!m_hardwareMapper->Load(hardwareHint, hint, connection, RecordLoadType::Shared))
                throw std::runtime_error(
                    "CHardwareStorage::EstablishFingerprint : hardware with given hwHintUuid does not exist");
            bool belongs = false;
            if (!hint.is_malformed())
            {
                const std::string& storedSalt = hint.device_fingerprint().salt();
                // A salted fingerprint belongs only if the salts are equal; similarity does not
                // count. One without a salt is compared by similarity, and only with a hint that
                // has no salt either. A malformed hint never matches.
                if (!fingerprint.salt().empty())
                    belongs = fingerprint.salt() == storedSalt;
                else if (storedSalt.empty())
                {
                    std::int32_t difference = 0;
                    belongs = m_fingerprintComparer->IsSimilar(fingerprint, hint.device_fingerprint(),
                                                               difference, kComparingStrategy);
                }
            }
            if (belongs)
            {
                StoreFingerprintHash(hint.id(), hardwareHint, ComputeFingerprintHash(fingerprint),
                                     connection);
                transaction.Commit();
                hardwareUuid = hardwareHint;
                return;
            }
            // A fresh object is used so that nothing of the rejected hint, above all its uuid,
            // reaches hardware that may be created here.
            Hardware hardware;
            EstablishHardware(fingerprint, hardware, connection);
            transaction.Commit();
            hardwareUuid = hardware.uuid().uuid();
        });
}

CDeviceStorage::Hardware CDeviceStorage::ResolveNonExistingHardware(const DeviceEntity& device,
                                                                    const DeviceFingerprint& fingerprint,
                                                                    bool useFullFingerprint)
{
    // The condition of the choice is the whole conjunction: the full fingerprint is used only if
    // it was asked for and has a version other than 0. Every other case gets the reduced one.
    const DeviceFingerprint chosen =
        useFullFingerprint && fingerprint.version() != 0 ? fingerprint : MakeReducedFingerprint(fingerprint);
    Hardware hardware;
    Framed("CDeviceStorage::ResolveNonExistingHardware",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               // The object lives outside the lambda, so it is cleared to keep a repeated run from
               // starting with the uuid of an earlier one.
               hardware.Clear();
               EstablishHardware(chosen, hardware, connection);
               // The mapping shares the transaction with the creation, so new hardware is not
               // committed without the device that it was made for.
               MapDeviceToHardware(device.uuid().uuid(), hardware.uuid().uuid(), connection);
               transaction.Commit();
           });
    return hardware;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
