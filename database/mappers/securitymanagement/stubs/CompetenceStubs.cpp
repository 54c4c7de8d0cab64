// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the competence calls of CSecurityManagementMapper, from creating one to granting it to
// or revoking it from a user, by throwing a std::logic_error that names the method. The throw is
// unconditional, so it comes before any look at the access rights, identifications or lists passed
// in. New identifications and affected users are handed back through references, and these keep
// their earlier content. No call leaves anything behind that a later one could see.
void CSecurityManagementMapper::CreateCompetence(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectData&,
                                                 const std::vector<CSecurityManagementMapper::AccessRight>&,
                                                 CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::CreateCompetence is not built yet");
}

// An empty list of uuids is no shortcut: the call throws for zero entries just as it does for
// several.
void CSecurityManagementMapper::GrantCompetencesToUser(CSecurityManagementMapper::IAuditLog*,
                                                       const std::string&, bool,
                                                       const CSecurityManagementMapper::Uuid&,
                                                       const std::vector<CSecurityManagementMapper::Uuid>&,
                                                       CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::GrantCompetencesToUser is not built yet");
}

// The const identification is the input and the non-const one the output. Both have the same type,
// so passing them in the wrong order compiles as long as both arguments are modifiable objects.
void CSecurityManagementMapper::ModifyCompetence(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectIdentification&,
                                                 const CSecurityManagementMapper::StaticObjectData&,
                                                 const std::vector<CSecurityManagementMapper::AccessRight>&,
                                                 CSecurityManagementMapper::StaticObjectIdentification&,
                                                 CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyCompetence is not built yet");
}

void CSecurityManagementMapper::RemoveCompetence(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                 const CSecurityManagementMapper::StaticObjectIdentification&,
                                                 CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::RemoveCompetence is not built yet");
}

// The parameter types are the same as those of GrantCompetencesToUser, so calling one in place of
// the other compiles. The method name in the exception text is what tells the two apart in a log.
void CSecurityManagementMapper::RevokeCompetencesFromUser(CSecurityManagementMapper::IAuditLog*,
                                                          const std::string&, bool,
                                                          const CSecurityManagementMapper::Uuid&,
                                                          const std::vector<CSecurityManagementMapper::Uuid>&,
                                                          CSecurityManagementMapper::AffectedUsers&)
{
    throw std::logic_error("CSecurityManagementMapper::RevokeCompetencesFromUser is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
