// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Throws a std::logic_error naming the method for the access list, user loading, rights checking
// and replication loading calls of CSecurityManagementMapper, with two exceptions.
// ClearAccessCheck returns without doing anything, and TestAndSetAccessCheck reports true, so code
// that goes through this pair carries on. A path that runs on into ReadAccessRights or
// ReloadAccessRights still ends in the exception. No method here uses the transaction, modifier or
// lock it is given, and none keeps state between calls.
void CSecurityManagementMapper::InitializeAcl()
{
    throw std::logic_error("CSecurityManagementMapper::InitializeAcl is not built yet");
}

// The callback is taken by value, so the caller's copy or move into the parameter happens before
// the throw. It is then destroyed without being stored or called.
void CSecurityManagementMapper::SetAclChangedCallback(std::function<void()>)
{
    throw std::logic_error("CSecurityManagementMapper::SetAclChangedCallback is not built yet");
}

void CSecurityManagementMapper::CreateUserContext(const std::string&, UserContextPtr&)
{
    throw std::logic_error("CSecurityManagementMapper::CreateUserContext is not built yet");
}

// The records are not emptied first, so entries the caller already had are still there after the
// exception.
void CSecurityManagementMapper::LoadUsers(UserRecords&)
{
    throw std::logic_error("CSecurityManagementMapper::LoadUsers is not built yet");
}

// AccessRightsTest calls this inside a transaction and commits afterwards; the exception leaves
// its Read helper before that Commit is reached.
void CSecurityManagementMapper::ReadAccessRights(CTransactionWork&, UserRecords&)
{
    throw std::logic_error("CSecurityManagementMapper::ReadAccessRights is not built yet");
}

void CSecurityManagementMapper::ReloadAccessRights(AccessModifier&, StaffLock&, CTransactionWork&)
{
    throw std::logic_error("CSecurityManagementMapper::ReloadAccessRights is not built yet");
}

// Returning normally matters to callers: the transaction they pass in is left as it was and their
// next statement runs.
void CSecurityManagementMapper::ClearAccessCheck(CTransactionWork&) {}

// The answer does not depend on ClearAccessCheck or on earlier calls: clear, test, test gives true
// both times. A caller that does its work on true therefore does it on each call.
bool CSecurityManagementMapper::TestAndSetAccessCheck(CTransactionWork&)
{
    return true;
}

// An empty list of rights throws too. CheckAccessRightsTest catches localized and security
// exceptions, and a plain std::logic_error matches neither handler, so it leaves the test body.
void CSecurityManagementMapper::CheckAccessRights(AccessModifier&, StaffLock&, const std::string&,
                                                  const std::vector<AccessRight>&)
{
    throw std::logic_error("CSecurityManagementMapper::CheckAccessRights is not built yet");
}

// A throw as the only statement needs no return after it, so no null context can reach the caller.
CSecurityManagementMapper::UserContextPtr CSecurityManagementMapper::MakeUserContext(const std::string&,
                                                                                     const std::string&, bool,
                                                                                     bool) const
{
    throw std::logic_error("CSecurityManagementMapper::MakeUserContext is not built yet");
}

// This and the seven loaders below share one signature apart from the name, so they are
// interchangeable to the compiler. Each ends in an exception instead of an empty ReplicationData,
// which keeps a caller from taking the result for a change without data.
ReplicationData CSecurityManagementMapper::LoadSecurityUserReplicationData(CTransactionWork&,
                                                                           const ReplicationChange&)
{
    throw std::logic_error("CSecurityManagementMapper::LoadSecurityUserReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadSecurityGroupReplicationData(CTransactionWork&,
                                                                            const ReplicationChange&)
{
    throw std::logic_error("CSecurityManagementMapper::LoadSecurityGroupReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadSecurityGroupToUserReplicationData(CTransactionWork&,
                                                                                  const ReplicationChange&)
{
    throw std::logic_error(
        "CSecurityManagementMapper::LoadSecurityGroupToUserReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadCompetenceReplicationData(CTransactionWork&,
                                                                         const ReplicationChange&)
{
    throw std::logic_error("CSecurityManagementMapper::LoadCompetenceReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadCompetenceToSecurityGroupReplicationData(
    CTransactionWork&, const ReplicationChange&)
{
    throw std::logic_error(
        "CSecurityManagementMapper::LoadCompetenceToSecurityGroupReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadCertificationAuthorityReplicationData(CTransactionWork&,
                                                                                     const ReplicationChange&)
{
    throw std::logic_error(
        "CSecurityManagementMapper::LoadCertificationAuthorityReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadPeerCertificateReplicationData(CTransactionWork&,
                                                                              const ReplicationChange&)
{
    throw std::logic_error("CSecurityManagementMapper::LoadPeerCertificateReplicationData is not built yet");
}

ReplicationData CSecurityManagementMapper::LoadRevokedCertificateReplicationData(CTransactionWork&,
                                                                                 const ReplicationChange&)
{
    throw std::logic_error(
        "CSecurityManagementMapper::LoadRevokedCertificateReplicationData is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
