/*
 * Carries out the edits of groups in a fixed order: rights first, then the change in the modifier,
 * then the rows through the transaction's work. The caller supplies the open modifier and work and
 * a group it has already looked up, and a throw from any step leaves the remaining ones undone.
 */
#include "database/mappers/staticgroups/GroupEdits.h"

#include <stdexcept>
#include <vector>

#include "database/dal/UuidText.h"
#include "database/mappers/staticgroups/GroupevalManagementMapper.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

boost::uuids::uuid UuidOrNil(const std::string& text)
{
    // Empty text never reaches the parser; it stands for "no parent".
    return text.empty() ? boost::uuids::uuid{} : ParseUuidText(text);
}

void MoveGroupUnder(
    CHierarchyMap::CUniqueModifier& modifier, CTransactionWork& work, const std::string& user,
    const std::shared_ptr<CGroup>& group,
    const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
    const std::string& newParent,
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& stored, const char* operation)
{
    modifier.AuthorizeUser(user, identification.uuid().uuid(), false, false, true);
    modifier.AuthorizeUser(user, newParent, false, false, true);
    // The modifier reads the new parent from the record, so this comes before ModifyGroup.
    group->parent_uuid = UuidOrNil(newParent);
    std::vector<std::shared_ptr<CGroup>> changedSiblings;
    modifier.ModifyGroup(group, identification.versionguard(), changedSiblings);
    // Only the moved group is stored below, so other changed groups would be missing from the
    // database. The throw comes before any row is written here.
    if (!changedSiblings.empty())
        throw std::runtime_error(std::string(operation) + ": additional groups were modified");
    group->Store(work, user, identification.versionguard());
    group->WriteUuidTo(stored);
}

void RemoveGroupSubtree(
    CHierarchyMap::CUniqueModifier& modifier, CTransactionWork& work, const std::string& user,
    const std::shared_ptr<CGroup>& group,
    const Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification)
{
    modifier.AuthorizeUser(user, identification.uuid().uuid(), false, false, true);
    const std::int64_t guard = identification.versionguard();
    std::vector<std::shared_ptr<CGroup>> groups;
    std::vector<std::shared_ptr<CComputer>> computers;
    modifier.RemoveGroup(group, guard, groups, computers);
    // The group itself has no store of its own, so RemoveGroup has to list it here along with its
    // subtree.
    for (const auto& removed : groups)
        removed->Store(work, user, guard);
    // RemoveGroup only collects the computers; each still has to be taken out of the modifier
    // before its record is stored.
    for (const auto& computer : computers)
    {
        modifier.RemoveComputer(computer);
        computer->Store(work, user, guard);
    }
}

CDynamicGroupTemplate RequireTemplate(CTransactionWork& work, const std::string& uuid, const char* operation)
{
    CDynamicGroupTemplate record;
    // A failed load throws, so callers can use the record's id and uuid without a test.
    if (!record.Load(work, uuid))
        throw Brix::Common::Module::CLocalizedException(std::string(operation) + ": template was not found",
                                                        CGroupevalManagementMapper::kTemplateNotFound);
    return record;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
