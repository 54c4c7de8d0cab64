/*
 * Extends the static groups setup by access rights for templates and by a dynamic groups store
 * that is rebuilt whenever the hierarchy restarts. Tests create a template first, which also
 * places it in the root group, and then create groups from it. Rows written here by plain SQL
 * bypass the hierarchy in memory, so a restart follows them.
 */
#include "database/mappers/staticgroups/tests/GroupevalFixture.h"

#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

namespace
{

constexpr const char* kTemplateAccessType = "00000000-0000-0000-7004-000000000019";
constexpr int kTemplateObjectType = 71;

}  // namespace

// The base class seeds the database first. The rights go in before the restart, so that the
// hierarchy starts with them.
void CGroupevalMapperTest::SetUp()
{
    CStaticGroupsMapperTest::SetUp();
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_audit_event_details");
    ExecuteOn(
        s_db->Cs(),
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
        "write_access) VALUES (20, " +
            UuidLiteral(kTemplateAccessType) + ", 1, 1, 1), (21, " + UuidLiteral(kTemplateAccessType) +
            ", 1, 0, 0)");
    RestartAll();
}

// The store is given plain pointers to the hierarchy and the change log, so it is made after
// Restart() and again after each further one. A store pointer copied earlier by a test does not
// follow.
void CGroupevalMapperTest::RestartAll()
{
    Restart();
    m_groupeval = std::make_shared<Groupeval>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL,
                                              s_db->Pool(), m_hierarchy.get(), m_changes.get(), m_hierarchy);
}

CGroupevalMapperTest::CompositeFilter CGroupevalMapperTest::Filter(std::int32_t symbol,
                                                                   const std::vector<std::string>& uuids)
{
    CompositeFilter filter;
    filter.set_logicoperator(Brix::Common::DataDefinition::Filter::CompositeFilter::AND);
    auto& single = *filter.add_filters();
    single.set_symbol_id(symbol);
    single.set_used_operator(
        static_cast<Brix::Common::DataDefinition::Filter::FilterDefinition::Operators>(1));
    // Creates the operand even when no uuids are given, so the filter then carries an empty
    // operand instead of none.
    single.mutable_operand();
    for (const auto& uuid : uuids)
        single.mutable_operand()->add_val_uuid()->set_uuid(uuid);
    return filter;
}

CGroupevalMapperTest::StaticObjectIdentification CGroupevalMapperTest::CreateTemplate(
    const std::string& name, const CompositeFilter& filter)
{
    StaticObjectIdentification identification;
    m_groupeval->CreateDynamicGroupTemplate(nullptr, kAdmin, Data(name), filter, TimeFilter(),
                                            identification);
    PlaceTemplate(identification.uuid().uuid());
    return identification;
}

// Takes the object id the template got on creation and writes the placement row directly. Group
// number 1 and kAllGroup name the same group and have to agree.
void CGroupevalMapperTest::PlaceTemplate(const std::string& uuid)
{
    const std::string id =
        Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + UuidLiteral(uuid));
    ExecuteOn(
        s_db->Cs(),
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
        "group_uuid) VALUES (" +
            id + ", " + UuidLiteral(uuid) + ", " + std::to_string(kTemplateObjectType) + ", 0, 1, " +
            UuidLiteral(kAllGroup) + ")");
    RestartAll();
}

CGroupevalMapperTest::StaticObjectIdentification CGroupevalMapperTest::CreateGroup(
    const std::string& name, const std::string& parent, const std::string& groupTemplate)
{
    StaticObjectIdentification identification;
    m_groupeval->CreateDynamicGroup(nullptr, kAdmin, Data(name), MakeUuid(parent), MakeUuid(groupTemplate),
                                    identification);
    return identification;
}

CGroupevalMapperTest::StaticObjectIdentification CGroupevalMapperTest::Current(const std::string& uuid)
{
    // The text is "<guard> <version>", and stoll stops at the space: "12 1" gives 12. Without a
    // leading number it throws, so the object needs a change entry.
    const std::string change = ChangeRow(uuid);
    return Identification(uuid, std::stoll(change));
}

}  // namespace Brix::Testing
