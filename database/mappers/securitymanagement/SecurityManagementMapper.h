#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/mappers/UserSecurity.h"
#include "database/security/SecurityManagementMapper.h"
#include "database/security/SecurityReplicationLoader.h"
#include "database/staff/UniqueModifier.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaffUserGroupHierarchy;
class CStaticObjectChangesMapper;

/// The security store (mapper type 1). Every operation runs in one
/// transaction work inside the deadlock-retry frame; those that change
/// users, groups or rights also hold the access hierarchy's exclusive
/// modifier and the staff hierarchy's lock (taken in that order, released in
/// reverse), so the in-memory access lists follow the tables at commit. As a
/// change listener it places every new static object in an access group and
/// refuses changes the acting user may not write. It feeds both hierarchies
/// with the console users' access rights and reads security objects and
/// certificates for replication.
class CSecurityManagementMapper : public Brix::Common::Database::ISecurityManagementMapper,
                                  public IStaticObjectChangeListener,
                                  public ISecurityReplicationLoader
{
public:
    using AccessModifier = CHierarchyMap::CUniqueModifier;
    using StaffLock = CStaffUserGroupHierarchy::CUniqueModifier;
    using UserRecords = std::vector<std::shared_ptr<CUserSecurity::CUser>>;

    /// The owner name of the operations' works.
    static constexpr const char* kWorkName = "CSecurityManagementMapper";

    /// Installs this mapper's LoadUsers as the users loader of both
    /// hierarchies; they must not load users after the mapper is gone.
    CSecurityManagementMapper(DatabaseType databaseType,
                              const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                              std::shared_ptr<CUserSecurity> userSecurity,
                              std::shared_ptr<CUserSecurity> cloudUserSecurity,
                              CHierarchyMap* accessHierarchy, CStaffUserGroupHierarchy* staffHierarchy,
                              CStaticObjectChangesMapper* changesMapper);
    CSecurityManagementMapper(const CSecurityManagementMapper&) = delete;
    CSecurityManagementMapper& operator=(const CSecurityManagementMapper&) = delete;
    ~CSecurityManagementMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }

    // ==== Frame, access lists, user contexts, replication, helpers ====

    /// The console user behind a security context made by this mapper
    /// (SecurityUser.h).
    class CUser;

    void InitializeAcl() override;
    void SetAclChangedCallback(std::function<void()> callback) override;
    void CreateUserContext(const std::string& userUuid, UserContextPtr& context) override;

    /// The users loader of both hierarchies: every user's access rights, in
    /// a work of its own.
    void LoadUsers(UserRecords& users);
    /// Every user's access rights, in ascending uuid order, on an open work.
    void ReadAccessRights(CTransactionWork& work, UserRecords& users);
    /// Hands both hierarchies fresh access-rights records and marks the
    /// access lists for rebuilding at commit.
    void ReloadAccessRights(AccessModifier& modifier, StaffLock& staff, CTransactionWork& work);
    /// Lets the next registered change on the work pass without its access
    /// check.
    static void ClearAccessCheck(CTransactionWork& work);
    /// False once after ClearAccessCheck on the work, true otherwise.
    static bool TestAndSetAccessCheck(CTransactionWork& work);
    /// Refuses rights of a permission set that the acting user may not hand
    /// out; the built-in administrator may hand out everything.
    void CheckAccessRights(AccessModifier& modifier, StaffLock& staff, const std::string& actingUser,
                           const std::vector<AccessRight>& requested);
    /// A security context whose user answers access checks from the
    /// hierarchies.
    UserContextPtr MakeUserContext(const std::string& uuid, const std::string& name, bool domainUser,
                                   bool twoFactorEnabled) const;

    ReplicationData LoadSecurityUserReplicationData(CTransactionWork& work,
                                                    const ReplicationChange& change) override;
    ReplicationData LoadSecurityGroupReplicationData(CTransactionWork& work,
                                                     const ReplicationChange& change) override;
    ReplicationData LoadSecurityGroupToUserReplicationData(CTransactionWork& work,
                                                           const ReplicationChange& change) override;
    ReplicationData LoadCompetenceReplicationData(CTransactionWork& work,
                                                  const ReplicationChange& change) override;
    ReplicationData LoadCompetenceToSecurityGroupReplicationData(CTransactionWork& work,
                                                                 const ReplicationChange& change) override;
    ReplicationData LoadCertificationAuthorityReplicationData(CTransactionWork& work,
                                                              const ReplicationChange& change) override;
    ReplicationData LoadPeerCertificateReplicationData(CTransactionWork& work,
                                                       const ReplicationChange& change) override;
    ReplicationData LoadRevokedCertificateReplicationData(CTransactionWork& work,
                                                          const ReplicationChange& change) override;

    /// What one attempt of an operation holds while its body runs; the
    /// modifier and the staff lock are null when the frame takes none.
    struct FrameContext
    {
        CTransactionWork& work;
        AccessModifier* modifier;
        StaffLock* staff;
    };
    using FrameBody = std::function<void(FrameContext&)>;

    struct FrameOptions
    {
        /// Handed to the work; null for none.
        IAuditLog* auditLog = nullptr;
        /// Opens the access hierarchy's exclusive modifier under this
        /// operation name and attaches its access-list builder to the work;
        /// null for none.
        const char* modifierOperation = nullptr;
        /// Locks the staff hierarchy and registers its users invalidator.
        bool staffLock = false;
        const char* workName = kWorkName;
    };

    /// Runs `body` in the deadlock-retry frame: the modifier, the staff
    /// lock, the work, the body, the commit, released in reverse order. A
    /// deadlock or a retry request repeats the whole attempt (at most 11,
    /// one second apart); other database errors leave as the server's
    /// exceptions. A body must leave its outputs as one successful attempt
    /// makes them.
    void RunFrame(const FrameOptions& options, const FrameBody& body);

    DatabaseType GetDatabaseType() const { return m_databaseType; }
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& GetPool() const { return m_pool; }
    const std::shared_ptr<CUserSecurity>& GetUserSecurity() const { return m_userSecurity; }
    CHierarchyMap& GetAccessHierarchy() const { return *m_accessHierarchy; }
    CStaffUserGroupHierarchy& GetStaffHierarchy() const { return *m_staffHierarchy; }
    CStaticObjectChangesMapper& GetChangesMapper() const { return *m_changesMapper; }

    // ==== Object placement and change registration ====

    void ModifyObjectPlacement(IAuditLog* auditLog, const std::string& actingUser,
                               const std::vector<StaticObjectIdentification>& objects,
                               const StaticObjectIdentification& targetGroup) override;
    /// Places created objects in their access group, removes the placement
    /// of removed ones and refuses changes the acting user may not write.
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;
    /// The object id of a static object; throws when it has none.
    std::int32_t GetIdForUuid(CTransactionWork& work, const std::string& uuid);

    // ==== Log-in, passwords, two-factor service credentials, refresh tokens ====

    std::string GetServerIdentificator(const std::string& serverUuid) override;
    void ReadTwoFactorCredentials(std::string& accountId, std::string& apiKey,
                                  std::string& apiSecret) override;
    void StoreTwoFactorCredentials(const std::string& accountId, const std::string& apiKey,
                                   const std::string& apiSecret) override;
    void AuthenticateNativeUser(IAuditLog* auditLog, const std::string& login, const std::string& password,
                                const UserPtr& current, TwoFactorHolder& holder,
                                const TwoFactorPrepare& prepare, UserContextPtr& context) override;
    void UpdateAuthenticatedDomainUser(IAuditLog* auditLog, const std::string& login,
                                       const std::string& userSid, const std::vector<std::string>& groupSids,
                                       const UserPtr& current, TwoFactorHolder& holder,
                                       const TwoFactorPrepare& prepare, UserContextPtr& context) override;
    void ChangeNativeUserPassword(IAuditLog* auditLog, const std::string& actingUser,
                                  const StaticObjectIdentification& user, const std::string& login,
                                  const std::string& oldPassword, const std::string& newPassword,
                                  TwoFactorHolder& holder, const TwoFactorPrepare& prepare,
                                  StaticObjectIdentification& stored) override;

    void WriteRefreshToken(IAuditLog* auditLog,
                           const Brix::Common::Database::RefreshTokenData& token) override;
    void DeleteRefreshToken(IAuditLog* auditLog, const std::string& userUuid,
                            const TokenDigest& tokenHash) override;
    bool ReadRefreshToken(IAuditLog* auditLog, const TokenDigest& tokenHash,
                          Brix::Common::Database::RefreshTokenData& token, UserContextPtr& context) override;
    std::vector<Brix::Common::Database::RefreshTokenData> ReadRefreshTokens(
        const std::string& userUuid) override;
    void CleanOutdatedSecurityTokens(const UTCTime& limit) override;

    // ==== Console users and domain groups ====

    void CreateMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                         const StaticObjectData& data,
                                         const MappedDomainSecurityGroupData& groupData,
                                         StaticObjectIdentification& created) override;
    void CreateNativeUser(IAuditLog* auditLog, const std::string& actingUser, const StaticObjectData& data,
                          const std::string& password, const NativeUserData& userData,
                          StaticObjectIdentification& created) override;
    void ModifyMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                         const StaticObjectIdentification& group,
                                         const StaticObjectData& data,
                                         const MappedDomainSecurityGroupData& groupData,
                                         StaticObjectIdentification& stored,
                                         AffectedUsers& affected) override;
    void ModifyNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                          const StaticObjectIdentification& user, const StaticObjectData& data,
                          const NativeUserData& userData, StaticObjectIdentification& stored,
                          AffectedUsers& affected) override;
    void RemoveMappedDomainSecurityGroup(IAuditLog* auditLog, const std::string& actingUser,
                                         const StaticObjectIdentification& group, TwoFactorHolder& holder,
                                         const TwoFactorPrepare& prepare, AffectedUsers& affected) override;
    void RemoveNativeUser(IAuditLog* auditLog, const std::string& actingUser,
                          const StaticObjectIdentification& user, TwoFactorHolder& holder,
                          const TwoFactorPrepare& prepare, AffectedUsers& affected) override;

    // ==== Permission sets ====

    void CreateCompetence(IAuditLog* auditLog, const std::string& actingUser, const StaticObjectData& data,
                          const std::vector<AccessRight>& rights,
                          StaticObjectIdentification& created) override;
    void GrantCompetencesToUser(IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup,
                                const Uuid& userOrGroup, const std::vector<Uuid>& competences,
                                AffectedUsers& affected) override;
    void ModifyCompetence(IAuditLog* auditLog, const std::string& actingUser,
                          const StaticObjectIdentification& competence, const StaticObjectData& data,
                          const std::vector<AccessRight>& rights, StaticObjectIdentification& stored,
                          AffectedUsers& affected) override;
    void RemoveCompetence(IAuditLog* auditLog, const std::string& actingUser,
                          const StaticObjectIdentification& competence, AffectedUsers& affected) override;
    void RevokeCompetencesFromUser(IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup,
                                   const Uuid& userOrGroup, const std::vector<Uuid>& competences,
                                   AffectedUsers& affected) override;

    // ==== Home groups, two-factor settings, console user state ====

    void ModifyTwoFactorAuthentication(IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup,
                                       const Uuid& userOrGroup, bool enable, bool unlock,
                                       const MemberCallback& memberCallback, TwoFactorHolder& holder,
                                       const TwoFactorPrepare& prepare,
                                       const std::optional<std::int32_t>& type) override;
    void ModifyHomeGroup(IAuditLog* auditLog, const std::string& actingUser, bool isDomainGroup,
                         const Uuid& userOrGroup, const Uuid& homeGroup,
                         StaticObjectIdentification& stored) override;
    void GetUserState(const std::string& actingUser, const Uuid& user,
                      StaticObjectIdentification& identification, ConsoleUserState& state) override;
    void SetUserState(const std::string& actingUser, const StaticObjectIdentification& user,
                      const ConsoleUserState& state, StaticObjectIdentification& stored) override;

    // ==== Certification authorities and peer certificates ====

    void StoreCertificationAuthority(IAuditLog* auditLog, const std::string& actingUser,
                                     const std::string& comment, const std::string& subject,
                                     const UTCTime& validFrom, const UTCTime& validTo,
                                     const std::vector<std::uint8_t>& pkcs12,
                                     const std::vector<std::uint8_t>& der,
                                     StaticObjectIdentification& stored) override;
    void CreatePeerCertificateAndPrivateKey(
        IAuditLog* auditLog, const std::string& actingUser, const std::string& comment,
        const std::string& subject, const std::string& issuer, const std::string& authorityUuid,
        const std::string& serialNumber, const UTCTime& validFrom, const UTCTime& validTo,
        std::int32_t product, const std::string& host, const std::vector<std::uint8_t>& encodedIssuer,
        const std::vector<std::uint8_t>& encodedSerialNumber, const std::vector<std::uint8_t>& pkcs12,
        StaticObjectIdentification& stored) override;
    void ExportPeerCertificateAndPrivateKey(const std::string& actingUser, const Uuid& certificate,
                                            std::vector<std::uint8_t>& pkcs12) override;
    void GetCertificationAuthorityCertificateAndPrivateKey(const std::string& actingUser,
                                                           const std::string& authorityUuid,
                                                           std::vector<std::uint8_t>& pkcs12) override;
    void GetCertificationAuthorityCertificate(const std::string& actingUser, const Uuid& authority,
                                              const std::string& peerSerialNumber,
                                              std::vector<std::uint8_t>& der) override;
    void ModifyCertificateDescription(IAuditLog* auditLog, const std::string& actingUser, bool isAuthority,
                                      const StaticObjectIdentification& object,
                                      const std::string& description) override;
    void RemoveCertificationAuthority(IAuditLog* auditLog, const std::string& actingUser,
                                      const StaticObjectIdentification& authority) override;
    void RevokePeerCertificate(IAuditLog* auditLog, const std::string& actingUser, const Uuid& certificate,
                               const UTCTime& revocationTime, const std::string& comment) override;

private:
    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    std::shared_ptr<CUserSecurity> m_cloudUserSecurity;
    CHierarchyMap* m_accessHierarchy;
    CStaffUserGroupHierarchy* m_staffHierarchy;
    CStaticObjectChangesMapper* m_changesMapper;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
