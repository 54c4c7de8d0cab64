// Placeholders of the computer operations that are not built yet; each
// throws std::logic_error naming itself.

#include <stdexcept>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// Shared exit of the methods below. The unnamed namespace gives it internal linkage, so another
// source file can define a helper of the same name without a clash at link time. It never returns,
// so nothing placed after a call to it would run.
[[noreturn]] void NotBuilt(const char* operation)
{
    // The first literal is wrapped in std::string because two C strings cannot be joined with +.
    // For "ExportComputers" the text becomes "CStaticGroupsManagementMapper::ExportComputers is
    // not built yet".
    throw std::logic_error(std::string("CStaticGroupsManagementMapper::") + operation + " is not built yet");
}
}  // namespace

// This overload differs from the next one only by the trailing integer. Both pass the same name,
// so the exception text does not tell which of them was called.
void CStaticGroupsManagementMapper::CreateComputersFromData(IAuditLog*, const std::string&,
                                                            const std::vector<StaticObjectData>&,
                                                            const StaticObjectIdentification&,
                                                            CollisionsHandling, CreatedComputers&,
                                                            std::int32_t)
{
    NotBuilt("CreateComputersFromData");
}

void CStaticGroupsManagementMapper::CreateComputersFromData(IAuditLog*, const std::string&,
                                                            const std::vector<StaticObjectData>&,
                                                            const StaticObjectIdentification&,
                                                            CollisionsHandling, CreatedComputers&)
{
    NotBuilt("CreateComputersFromData");
}

// Neither the name resolver nor the deduplication callback is invoked before the throw, so a
// caller sees no side effects from them.
void CStaticGroupsManagementMapper::CreateFoundComputer(IAuditLog*, const FoundComputers&,
                                                        const NameResolver&, const DeduplicationCallback&)
{
    NotBuilt("CreateFoundComputer");
}

// The output string keeps whatever the caller had in it, since the throw comes before any write.
void CStaticGroupsManagementMapper::ExportComputers(IAuditLog*, const std::string&, const Uuid&, bool,
                                                    std::string&, bool)
{
    NotBuilt("ExportComputers");
}

void CStaticGroupsManagementMapper::ModifyComputer(IAuditLog*, const std::string&,
                                                   const StaticObjectIdentification&, const StaticObjectData&,
                                                   bool, StaticObjectIdentification&)
{
    NotBuilt("ModifyComputer");
}

// The list of identifications passed for output stays as it was; an empty one after the exception
// does not mean that no computer matched.
void CStaticGroupsManagementMapper::MuteComputer(IAuditLog*, const std::string&,
                                                 const std::vector<StaticObjectIdentification>&, bool,
                                                 std::vector<StaticObjectIdentification>&)
{
    NotBuilt("MuteComputer");
}

void CStaticGroupsManagementMapper::RemoveComputer(IAuditLog*, const std::string&,
                                                   const std::vector<StaticObjectIdentification>&, bool)
{
    NotBuilt("RemoveComputer");
}

// Throws for an empty set of new names too, as the argument is not looked at.
void CStaticGroupsManagementMapper::RenameComputers(IAuditLog*, const std::string&, const NewComputerNames&,
                                                    bool)
{
    NotBuilt("RenameComputers");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
