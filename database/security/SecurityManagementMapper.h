#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Security/accessright_proto.pb.h"
#include "DataDefinition/Security/consoleuserstate_proto.pb.h"
#include "DataDefinition/Security/mappeddomainsecuritygroupdata_proto.pb.h"
#include "DataDefinition/Security/nativeuserdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Security
{
class CUserContext;
class IUser;
}  // namespace Brix::Common::Security

namespace Brix::Common::Database
{

/// One issued refresh token as the store keeps it: only the SHA-256 digest of
/// the token text, never the token. Times are UTC, whole seconds.
struct RefreshTokenData
{
    std::array<std::uint8_t, 16> sessionUuid{};
    std::array<std::uint8_t, 16> userUuid{};
    std::array<std::uint8_t, 32> tokenHash{};
    Brix::Common::DataDefinition::Common::UTCTime creationTime;
    Brix::Common::DataDefinition::Common::UTCTime expirationTime;
    std::string locale;
    std::string connectedFrom;
    std::string userAgent;
    bool twoFactorAuthPerformed = false;
};

/// The security store (mapper type 1): console users and their mapped
/// domain groups, permission sets and the rights they grant, the placement
/// of objects in access groups, console log-in with password hashing,
/// refresh tokens, two-factor settings, and the certification authorities
/// and peer certificates the server issues. Every operation acts on behalf
/// of a console user (the acting user, his uuid text) and writes its audit
/// entries to the given audit log (none when the log is null). Uuid texts
/// are the 36-character lower-case form; a version guard of -1 disables the
/// version check. Failures are exceptions.
class ISecurityManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using UTCTime = Brix::Common::DataDefinition::Common::UTCTime;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using AccessRight = Brix::Common::DataDefinition::Security::AccessRight;
    using NativeUserData = Brix::Common::DataDefinition::Security::NativeUserData;
    using MappedDomainSecurityGroupData =
        Brix::Common::DataDefinition::Security::MappedDomainSecurityGroupData;
    using ConsoleUserState = Brix::Common::DataDefinition::Security::ConsoleUserState;
    using UserContextPtr = std::shared_ptr<Brix::Common::Security::CUserContext>;
    using UserPtr = std::shared_ptr<Brix::Common::Security::IUser>;
    using TokenDigest = std::array<std::uint8_t, 32>;
    /// Uuid texts of the users whose security contexts an operation changed;
    /// a user may appear more than once.
    using AffectedUsers = std::vector<std::string>;

    /// The second factor of one console user, implemented by the security
    /// module. The store copies the user's registration into the public
    /// fields before a call and reads back what the call changed.
    class ITwoFactorAuthentication
    {
    public:
        virtual ~ITwoFactorAuthentication() = default;

        /// Checks the second factor; `passed` tells whether it was given.
        /// Returns true when the registration fields changed and must be
        /// stored.
        virtual bool Authenticate(bool& passed) = 0;
        virtual void Unlock() = 0;
        /// Drops the registration and empties `state`.
        virtual void Remove() = 0;
        /// The TwoFactorAuthType this object implements.
        virtual std::int32_t GetType() const = 0;

        std::string login;
        std::string phone;
        /// Non-zero: the registration is locked.
        std::int32_t locked = 0;
        std::string appLink;
        /// The registration data; for some kinds a shared secret.
        std::string state;
    };
    using TwoFactorHolder = std::shared_ptr<ITwoFactorAuthentication>;
    /// Puts the implementation of the given TwoFactorAuthType into the
    /// holder; required wherever it is taken.
    using TwoFactorPrepare = std::function<void(TwoFactorHolder& holder, std::int32_t type)>;
    /// Called once with the uuid text of every member a group change reaches.
    using MemberCallback = std::function<void(const std::string& user)>;

    static constexpr std::int32_t kMapperType = 1;

    // ---- Access lists, user contexts ----

    /// Builds the access lists once at start-up.
    virtual void InitializeAcl() = 0;
    /// Installs the function called after new access lists were committed;
    /// an empty function removes it.
    virtual void SetAclChangedCallback(std::function<void()> callback) = 0;

    // ---- Object placement ----

    virtual void ModifyObjectPlacement(IAuditLog* auditLog, const std::string& actingUser,
                                       const std::vector<StaticObjectIdentification>& objects,
                                       const StaticObjectIdentification& targetGroup) = 0;

    // ---- Log-in, two-factor service credentials ----

    /// The server's identificator, empty when the server is unknown.
    virtual std::string GetServerIdentificator(const std::string& serverUuid) = 0;
    virtual void ReadTwoFactorCredentials(std::string& accountId, std::string& apiKey,
                                          std::string& apiSecret) = 0;
    virtual void StoreTwoFactorCredentials(const std::string& accountId, const std::string& apiKey,
                                           const std::string& apiSecret) = 0;
    /// Logs a native console user in; `context` stays untouched while the
    /// second factor is pending. `current` is the user of a session the
    /// caller already holds for this log-in, or null.
    virtual void AuthenticateNativeUser(IAuditLog* auditLog, const std::string& login,
                                        const std::string& password, const UserPtr& current,
                                        TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                        UserContextPtr& context) = 0;
    /// Logs a directory user in whom the directory has authenticated; keeps
    /// his account in step with his mapped domain groups.
    virtual void UpdateAuthenticatedDomainUser(IAuditLog* auditLog, const std::string& login,
                                               const std::string& userSid,
                                               const std::vector<std::string>& groupSids,
                                               const UserPtr& current, TwoFactorHolder& holder,
                                               const TwoFactorPrepare& prepare, UserContextPtr& context) = 0;

    // ---- Access lists, user contexts ----

    virtual void CreateUserContext(const std::string& userUuid, UserContextPtr& context) = 0;

    // ---- Permission sets ----

    virtual void CreateCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectData& data, const std::vector<AccessRight>& rights,
                                  StaticObjectIdentification& created) = 0;

    // ---- Log-in, two-factor service credentials ----

    virtual void ChangeNativeUserPassword(IAuditLog* auditLog, const std::string& actingUser,
                                          const StaticObjectIdentification& user, const std::string& login,
                                          const std::string& oldPassword, const std::string& newPassword,
                                          TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                          StaticObjectIdentification& stored) = 0;

    // ---- Console users and domain groups ----

    virtual void CreateMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectData& data,
                                                 const MappedDomainSecurityGroupData& groupData,
                                                 StaticObjectIdentification& created) = 0;
    virtual void CreateNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectData& data, const std::string& password,
                                  const NativeUserData& userData, StaticObjectIdentification& created) = 0;

    // ---- Permission sets ----

    virtual void GrantCompetencesToUser(IAuditLog* auditLog, const std::string& actingUser,
                                        bool isDomainGroup, const Uuid& userOrGroup,
                                        const std::vector<Uuid>& competences, AffectedUsers& affected) = 0;
    virtual void ModifyCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectIdentification& competence, const StaticObjectData& data,
                                  const std::vector<AccessRight>& rights, StaticObjectIdentification& stored,
                                  AffectedUsers& affected) = 0;

    // ---- Console users and domain groups ----

    virtual void ModifyMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& group,
                                                 const StaticObjectData& data,
                                                 const MappedDomainSecurityGroupData& groupData,
                                                 StaticObjectIdentification& stored,
                                                 AffectedUsers& affected) = 0;
    virtual void ModifyNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectIdentification& user, const StaticObjectData& data,
                                  const NativeUserData& userData, StaticObjectIdentification& stored,
                                  AffectedUsers& affected) = 0;

    // ---- Home groups, two-factor settings, console user state ----

    /// An empty `type` keeps the stored TwoFactorAuthType.
    virtual void ModifyTwoFactorAuthentication(IAuditLog* auditLog, const std::string& actingUser,
                                               bool isDomainGroup, const Uuid& userOrGroup, bool enable,
                                               bool unlock, const MemberCallback& memberCallback,
                                               TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                               const std::optional<std::int32_t>& type) = 0;
    virtual void ModifyHomeGroup(IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup,
                                 const Uuid& userOrGroup, const Uuid& homeGroup,
                                 StaticObjectIdentification& stored) = 0;

    // ---- Permission sets ----

    virtual void RemoveCompetence(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectIdentification& competence, AffectedUsers& affected) = 0;

    // ---- Console users and domain groups ----

    virtual void RemoveMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                                 const StaticObjectIdentification& group,
                                                 TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                                 AffectedUsers& affected) = 0;
    virtual void RemoveNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectIdentification& user, TwoFactorHolder& holder,
                                  const TwoFactorPrepare& prepare, AffectedUsers& affected) = 0;

    // ---- Permission sets ----

    virtual void RevokeCompetencesFromUser(IAuditLog* auditLog, const std::string& actingUser,
                                           bool isDomainGroup, const Uuid& userOrGroup,
                                           const std::vector<Uuid>& competences, AffectedUsers& affected) = 0;

    // ---- Home groups, two-factor settings, console user state ----

    virtual void GetUserState(const std::string& actingUser, const Uuid& user,
                              StaticObjectIdentification& identification, ConsoleUserState& state) = 0;
    virtual void SetUserState(const std::string& actingUser, const StaticObjectIdentification& user,
                              const ConsoleUserState& state, StaticObjectIdentification& stored) = 0;

    // ---- Certification authorities and peer certificates ----

    virtual void StoreCertificationAuthority(IAuditLog* auditLog, const std::string& actingUser,
                                             const std::string& comment, const std::string& subject,
                                             const UTCTime& validFrom, const UTCTime& validTo,
                                             const std::vector<std::uint8_t>& pkcs12,
                                             const std::vector<std::uint8_t>& der,
                                             StaticObjectIdentification& stored) = 0;
    virtual void CreatePeerCertificateAndPrivateKey(
        IAuditLog* auditLog, const std::string& actingUser, const std::string& comment,
        const std::string& subject, const std::string& issuer, const std::string& authorityUuid,
        const std::string& serialNumber, const UTCTime& validFrom, const UTCTime& validTo,
        std::int32_t product, const std::string& host, const std::vector<std::uint8_t>& encodedIssuer,
        const std::vector<std::uint8_t>& encodedSerialNumber, const std::vector<std::uint8_t>& pkcs12,
        StaticObjectIdentification& stored) = 0;
    virtual void ExportPeerCertificateAndPrivateKey(const std::string& actingUser, const Uuid& certificate,
                                                    std::vector<std::uint8_t>& pkcs12) = 0;
    virtual void GetCertificationAuthorityCertificateAndPrivateKey(const std::string& actingUser,
                                                                   const std::string& authorityUuid,
                                                                   std::vector<std::uint8_t>& pkcs12) = 0;
    virtual void GetCertificationAuthorityCertificate(const std::string& actingUser, const Uuid& authority,
                                                      const std::string& peerSerialNumber,
                                                      std::vector<std::uint8_t>& der) = 0;
    virtual void ModifyCertificateDescription(IAuditLog* auditLog, const std::string& actingUser,
                                              bool isAuthority, const StaticObjectIdentification& object,
                                              const std::string& description) = 0;
    virtual void RemoveCertificationAuthority(IAuditLog* auditLog, const std::string& actingUser,
                                              const StaticObjectIdentification& authority) = 0;
    virtual void RevokePeerCertificate(IAuditLog* auditLog, const std::string& actingUser,
                                       const Uuid& certificate, const UTCTime& revocationTime,
                                       const std::string& comment) = 0;

    // ---- Refresh tokens ----

    virtual void WriteRefreshToken(IAuditLog* auditLog, const RefreshTokenData& token) = 0;
    virtual void DeleteRefreshToken(IAuditLog* auditLog, const std::string& userUuid,
                                    const TokenDigest& tokenHash) = 0;
    /// False, outputs untouched, when no token has that digest. Expired
    /// tokens are returned too: the caller refuses them.
    virtual bool ReadRefreshToken(IAuditLog* auditLog, const TokenDigest& tokenHash, RefreshTokenData& token,
                                  UserContextPtr& context) = 0;
    virtual std::vector<RefreshTokenData> ReadRefreshTokens(const std::string& userUuid) = 0;
    /// Deletes every token that expired before `limit`.
    virtual void CleanOutdatedSecurityTokens(const UTCTime& limit) = 0;
};

}  // namespace Brix::Common::Database
