/*
 * Checks what the mapper hands out in bulk: static groups as a serialized chunk with metadata, and
 * status listings delivered row by row to a callback. Run() calls the export, parses the chunk
 * back and flattens it to texts, so the tests compare plain strings. The listings run inside a
 * transaction work that the caller supplies, after a computer and a group have been removed, to
 * show which objects are still reported.
 */
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>

#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "database/transactions/TransactionWork.h"

// The export of static groups from the hierarchy, and the listings of every
// computer and group for the replication cache.

namespace Brix::Testing
{
namespace
{

using Brix::Common::DataDefinition::ExportImport::STATIC_GROUP;

class GroupExportTest : public CStaticGroupsMapperTest
{
protected:
    /// One text per exported group: "uuid|name|description|parent", the uuid
    /// empty when the chunk has none; and one per metadata entry.
    struct Export
    {
        std::vector<std::string> groups;
        std::vector<std::string> metadata;
        std::uint32_t count = 0;
    };

    // Kind 2 yields groups with uuids plus metadata, kind 1 groups without either. An empty uuid
    // list asks for everything the user can see, not for nothing.
    Export Run(std::int32_t kind, const std::vector<std::string>& uuids, const std::string& user = kAdmin)
    {
        std::vector<Uuid> groups;
        for (const auto& uuid : uuids)
            groups.push_back(MakeUuid(uuid));
        // Both outputs start with leftovers to prove that the export replaces them. Adding to the
        // count, for instance, would give 102 instead of 3 in the first test.
        std::string text = "stale";
        Mapper::ExportMetadata metadata;
        metadata.set_count(99);
        m_mapper->ExportStaticGroups(user, kind, groups, text, metadata);
        EXPECT_EQ(metadata.type(), STATIC_GROUP);
        Brix::Common::DataDefinition::Group::ExportedStaticGroupsChunk chunk;
        EXPECT_TRUE(chunk.ParseFromString(text));
        Export result;
        result.count = metadata.count();
        for (const auto& group : chunk.exportedstaticgroups())
            result.groups.push_back((group.has_uuid() ? group.uuid().uuid() : "") + "|" +
                                    group.data().name() + "|" + group.data().description() + "|" +
                                    group.relations().parentgroup().uuid());
        for (const auto& entry : metadata.metadata())
            result.metadata.push_back(entry.uuid().uuid() + "|" + entry.name() + "|" + entry.location());
        return result;
    }
};

TEST_F(GroupExportTest, AnEmptyListExportsEveryVisibleStaticGroupBelowTheRoot)
{
    ExecuteStatements(s_db->Cs(),
                      {"UPDATE tbl_static_groups SET group_comment = 'second floor' WHERE group_id = 3"});
    // The comment was written past the mapper, so the hierarchy has to be loaded again before the
    // export can show it.
    Restart();
    StaticObjectIdentification bench;
    StaticObjectData stored;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    m_audit.AddLog(0x0710000000000451, std::string(), 0x0710000000000447, std::string());
    // Bench lies one level below Lab, which lets the test check a nested path and a parent other
    // than the root.
    m_mapper->CreateStaticGroup(&m_audit, kAdmin, Data("Bench"), MakeUuid(kLab), bench, stored, relations);
    const std::string benchUuid = bench.uuid().uuid();

    // Office, Lab and Bench make the 3; neither the root nor lost and found is exported.
    const Export all = Run(2, {});
    EXPECT_EQ(all.count, 3u);
    std::map<std::string, std::string> groups;
    // A uuid in text form has 36 characters, so the prefix serves as the key and the order of the
    // export does not matter.
    for (const auto& group : all.groups)
        groups.emplace(group.substr(0, 36), group);
    EXPECT_EQ(groups,
              (std::map<std::string, std::string>{{kOffice, kOffice + "|Office|second floor|" + kAllGroup},
                                                  {kLab, kLab + "|Lab||" + kAllGroup},
                                                  {benchUuid, benchUuid + "|Bench||" + kLab}}));
    std::vector<std::string> metadata = all.metadata;
    std::sort(metadata.begin(), metadata.end());
    EXPECT_EQ(metadata, (std::vector<std::string>{kOffice + "|Office|All\\Office", kLab + "|Lab|All\\Lab",
                                                  benchUuid + "|Bench|All\\Lab\\Bench"}));

    // The guest sees Lab and what lies below it, but may not read the root.
    EXPECT_EQ(
        Failure([&] { Run(2, {}, kGuest); }),
        "AuthorizeUser: User " + kGuest + " is not authorized to access object " + kAllGroup + " for: read");
}

TEST_F(GroupExportTest, NamedGroupsInTheirOrderUnknownOnesPassedOverAndKindOneWithoutIdentities)
{
    // The result follows the order asked for, Lab before Office, and the unknown uuid between them
    // is neither exported nor counted: three requested, count 2.
    const Export named = Run(1, {kLab, kUnknownObject, kOffice});
    EXPECT_EQ(named.count, 2u);
    EXPECT_EQ(named.groups, (std::vector<std::string>{"|Lab||" + kAllGroup, "|Office||" + kAllGroup}));
    EXPECT_TRUE(named.metadata.empty());

    // A list holding only unknown groups must not be mistaken for the empty list, which would
    // export every visible group.
    const Export unknown = Run(2, {kUnknownObject});
    EXPECT_EQ(unknown.count, 0u);
    EXPECT_TRUE(unknown.groups.empty());
    EXPECT_TRUE(unknown.metadata.empty());
}

TEST_F(GroupExportTest, ListingsReportLiveComputersAndTheGroupsTheGroupLoadingReads)
{
    // Removes Lab's only computer and then Lab itself, so that each listing has one removed object
    // to leave out.
    m_mapper->RemoveComputer(&m_audit, kAdmin, {Seeded(kPc3)}, false);
    m_audit.AddLog(0x0710000000000451, kLab, 0x071000000000044b, std::string());
    m_mapper->RemoveStaticGroup(&m_audit, kAdmin, Seeded(kLab));

    using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
    // The work is created after the removals, and both listings share it.
    CTransactionWork work(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), "listings",
                          m_changes.get(), nullptr);
    std::map<std::string, std::string> computers;
    m_mapper->ListComputerStatuses(work,
                                   [&](const boost::uuids::uuid& uuid, const auto& status, const auto& data)
                                   {
                                       // The removed flag comes first in the text, so a removed
                                       // computer that was reported would show as "1 ..." and
                                       // break the comparison. pc3 is expected to be absent
                                       // altogether.
                                       computers[boost::uuids::to_string(uuid)] =
                                           std::to_string(status.is_removed()) + " " +
                                           data->ShortDebugString();
                                   });
    EXPECT_EQ(computers,
              (std::map<std::string, std::string>{{kPc1, "0 parent_group { uuid: \"" + kOffice + "\" }"},
                                                  {kPc2, "0 parent_group { uuid: \"" + kOffice + "\" }"}}));

    std::map<std::string, bool> groups;
    m_mapper->ListStaticGroupStatuses(
        work,
        [&](const boost::uuids::uuid& uuid, const auto& status, const auto& data)
        {
            EXPECT_TRUE(data);
            groups[boost::uuids::to_string(uuid)] = status.is_removed();
        });
    // Unlike the export, this listing includes the root and lost and found; Lab is gone because it
    // was removed.
    EXPECT_EQ(groups,
              (std::map<std::string, bool>{{kAllGroup, false}, {kLostGroup, false}, {kOffice, false}}));

    // Calling an empty boost::function throws, so this text appears only if a listing reaches at
    // least one row and lets the exception through. The braced list compiles only while both
    // methods have the same signature.
    for (const auto& list : {&Mapper::ListComputerStatuses, &Mapper::ListStaticGroupStatuses})
        EXPECT_EQ(Failure([&] { ((*m_mapper).*list)(work, {}); }), "call to empty boost::function");
}

}  // namespace
}  // namespace Brix::Testing
