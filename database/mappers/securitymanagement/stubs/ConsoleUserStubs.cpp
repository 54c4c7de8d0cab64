// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the calls that create, modify and remove native users and mapped domain security groups
// by throwing a std::logic_error that names the method. The two kinds of object have parallel sets
// of methods, which differ mainly in the data type they take. Nothing is checked beforehand, so a
// duplicate name or an unknown identification gives the same exception as good input. Output
// identifications, affected users and the two-factor holder keep the state the caller gave them.
void CSecurityManagementMapper::CreateMappedDomainSecurityGroup(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const CSecurityManagementMapper::StaticObjectData&,
    const CSecurityManagementMapper::MappedDomainSecurityGroupData&,
    CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::CreateMappedDomainSecurityGroup is not built yet");
}

// Unlike the group counterpart, this one takes a further string between the object data and the
// user data, so a call cannot be turned from one into the other by changing the name alone.
void CSecurityManagementMapper::CreateNativeUser(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectData&,
                                                 const std::string&,
                                                 const CSecurityManagementMapper::NativeUserData&,
                                                 CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::CreateNativeUser is not built yet");
}

void CSecurityManagementMapper::ModifyMappedDomainSecurityGroup(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const CSecurityManagementMapper::StaticObjectIdentification&,
    const CSecurityManagementMapper::StaticObjectData&,
    const CSecurityManagementMapper::MappedDomainSecurityGroupData&,
    CSecurityManagementMapper::StaticObjectIdentification&, CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyMappedDomainSecurityGroup is not built yet");
}

// A caller may not take the output identification as the new state of the user after a failure: it
// still has its value from before the call, for example a default-constructed one.
void CSecurityManagementMapper::ModifyNativeUser(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectIdentification&,
                                                 const CSecurityManagementMapper::StaticObjectData&,
                                                 const CSecurityManagementMapper::NativeUserData&,
                                                 CSecurityManagementMapper::StaticObjectIdentification&,
                                                 CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyNativeUser is not built yet");
}

void CSecurityManagementMapper::RemoveMappedDomainSecurityGroup(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const CSecurityManagementMapper::StaticObjectIdentification&, CSecurityManagementMapper::TwoFactorHolder&,
    const CSecurityManagementMapper::TwoFactorPrepare&, CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::RemoveMappedDomainSecurityGroup is not built yet");
}

// The parameter types match those of RemoveMappedDomainSecurityGroup, so the compiler does not
// notice when the wrong one of the two is called with a given identification.
void CSecurityManagementMapper::RemoveNativeUser(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectIdentification&,
                                                 CSecurityManagementMapper::TwoFactorHolder&,
                                                 const CSecurityManagementMapper::TwoFactorPrepare&,
                                                 CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::RemoveNativeUser is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
