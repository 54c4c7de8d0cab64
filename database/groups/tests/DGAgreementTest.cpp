/*
 * Replays each row of the agreement fixture against the report storage and the group hierarchy and
 * compares the computers they yield with the row's expectation. A row's computers are stored and
 * merged first, and its pending reports are added after that, so matching has to combine both.
 * CAgreementHierarchy builds the administrator's view from the same row, and its Members joins the
 * two sides: template references from the map become keys for the storage. The group expectations
 * are asked again after a second merge, which must leave them unchanged.
 */
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Filter/compositefilter_proto.pb.h"
#include "DataDefinition/Filter/time_filter_proto.pb.h"
#include "database/groups/DGMemStorage.h"
#include "database/groups/testing/DGAgreementFixture.h"
#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{
namespace
{

using Brix::Testing::DGAgreementFixture;
using Brix::Testing::DGAgreementKey;
using Brix::Testing::DGAgreementReport;
using Brix::Testing::DGAgreementRow;
using Ids = std::vector<std::int32_t>;

const std::string kAdministrator = "00000000-0000-0000-0004-000000000001";
const std::string kRoot = "00000000-0000-0000-7001-000000000001";
const std::string kGroupAccessType = "00000000-0000-0000-7004-000000000000";

// Boost's string_generator throws std::runtime_error on malformed text, so a bad uuid in the
// fixture ends the test instead of matching nothing.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

// Puts the decimal id into the last twelve digits, so id 7 gives a uuid ending in
// 0a04-000000000007. Different ids from zero up therefore get different uuids.
std::string ComputerUuid(std::int32_t id)
{
    // The text takes 36 characters and a terminating zero, which fits the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof(text), "00000000-0000-0000-0a04-%012d", id);
    return text;
}

// The version comes from the report's key and not from the fixture's template, so a row can hold
// reports evaluated at an older version. An unknown template name throws std::out_of_range.
TemplateKey ToKey(const DGAgreementFixture& fixture, const DGAgreementKey& key)
{
    TemplateKey result;
    const auto uuid = U(fixture.Template(key.templateName).uuid);
    std::copy(uuid.begin(), uuid.end(), result.uuid.begin());
    result.version = key.version;
    return result;
}

// The report stays pending in the storage until the next Merge. An empty list of rows is still
// handed over, since a computer that matches nothing has reported too.
void Report(DGMemStorage& storage, const DGAgreementFixture& fixture, const DGAgreementReport& report)
{
    std::vector<TemplateKey> keys;
    for (const DGAgreementKey& key : report.reported)
        keys.push_back(ToKey(fixture, key));
    storage.SetComputerData(report.computerId, keys);
}

/// The fixture's groups with the row's computers and current templates, on a
/// map that an administrator reads whole.
class CAgreementHierarchy
{
public:
    // The loaders capture fixture and row by reference and stay in the map, so both have to
    // outlive this object.
    CAgreementHierarchy(const DGAgreementFixture& fixture, const DGAgreementRow& row)
    {
        m_map.hierarchyLoader = [&fixture, &row](auto& groups, auto& computers)
        {
            // Holds the group uuids in the order of their ids: the entry at index i has id i + 1.
            // The root is at index 0 with id 1, and the first fixture group gets id 2.
            std::vector<std::string> order{kRoot};
            auto root = std::make_shared<CGroup>(CGroup::kStaticGroup);
            root->uuid = U(kRoot);
            root->id = 1;
            root->parent_id = -1;
            root->group_name = "All";
            groups.push_back(root);
            for (const auto& entry : fixture.groups)
            {
                auto group = std::make_shared<CGroup>(entry.templateName.empty() ? CGroup::kStaticGroup
                                                                                 : CGroup::kDynamicGroup);
                group->uuid = U(entry.uuid);
                group->id = static_cast<std::int32_t>(groups.size() + 1);
                group->parent_uuid = U(entry.parent);
                // The position in order gives the parent's id, so a parent must precede its
                // children in the fixture. A group under the first fixture group finds it at index
                // 1 and gets parent id 2.
                group->parent_id = static_cast<std::int32_t>(
                    std::find(order.begin(), order.end(), entry.parent) - order.begin() + 1);
                group->group_name = entry.name;
                if (!entry.templateName.empty())
                {
                    group->template_uuid = U(fixture.Template(entry.templateName).uuid);
                    group->order = 0;
                }
                // Has to grow in step with groups, because ids come from the size of one list and
                // parent ids from positions in the other.
                order.push_back(entry.uuid);
                groups.push_back(group);
            }
            for (const DGAgreementReport& report : row.computers)
            {
                auto computer = std::make_shared<CComputer>();
                computer->uuid = U(ComputerUuid(report.computerId));
                computer->id = report.computerId;
                computer->parent_uuid = U(report.group);
                computer->parent_id = static_cast<std::int32_t>(
                    std::find(order.begin(), order.end(), report.group) - order.begin() + 1);
                // Each report among the row's computers must carry symbol 644, as at throws
                // std::out_of_range without it.
                computer->computer_name = report.symbols.at(644);
                computers.push_back(computer);
            }
        };
        // Loads the row's current templates and not the fixture's original ones, so Members asks
        // for the versions that hold after the row's changes.
        m_map.dynamicGroupTemplatesLoader = [&row](auto& templates)
        {
            std::int32_t id = 21;
            for (const auto& entry : row.currentTemplates)
            {
                auto record = std::make_shared<CDynamicGroupTemplate>();
                record->uuid = U(entry.uuid);
                record->id = id++;
                record->objectVersion = static_cast<std::int32_t>(entry.version);
                record->template_name = entry.name;
                Brix::Common::DataDefinition::Filter::CompositeFilter filter;
                google::protobuf::TextFormat::ParseFromString(entry.filter, &filter);
                // The fixture keeps the filter as text, while the record takes it in
                // protocol-buffer wire form.
                record->template_definition = filter.SerializeAsString();
                templates.push_back(record);
            }
        };
        m_map.usersLoader = [](auto& users)
        {
            auto user = std::make_shared<CUserSecurity::CUser>();
            user->userUuid = U(kAdministrator);
            user->accessRows = {{boost::uuids::uuid{}, U(kGroupAccessType), true, true, true}};
            users = {user};
        };
        // The loaders must be set before this call. The level added afterwards sits on group id 1,
        // the root, and GetAccessLevel climbs from a group through its parents, so it covers the
        // groups below as well.
        m_map.LazyLoadHierarchy();
        (*m_map.userRights)[kAdministrator][1][kGroupAccessType] = 3;
    }

    /// What a report filter does: the keys of the group and its dynamic
    /// ancestors at their templates' current versions, matched in the
    /// storage and intersected with the computers visible below the nearest
    /// static ancestor.
    Ids Members(const DGMemStorage& storage, const std::string& group)
    {
        Ids dynamicGroups, visible;
        std::vector<CHierarchyMap::CTemplateReference> references;
        m_map.GetComputersByDynamicGroup(kAdministrator, group, dynamicGroups, visible, references);
        std::vector<TemplateKey> keys;
        for (const auto& reference : references)
        {
            TemplateKey key;
            std::copy(reference.templateUuid.begin(), reference.templateUuid.end(), key.uuid.begin());
            // Keys match on the exact version: when a template moved from 3 to 4, a computer that
            // reported 3 is not matched until it reports 4.
            key.version = reference.objectVersion;
            keys.push_back(key);
        }
        Ids matched = storage.MatchComputers(keys);
        // set_intersection needs both lists in the same order. The storage returns ids ascending
        // as unsigned numbers, so 7, 70000, -1 has to become -1, 7, 70000 before it can be
        // compared with the signed order of visible.
        std::sort(matched.begin(), matched.end());
        std::sort(visible.begin(), visible.end());
        Ids members;
        std::set_intersection(matched.begin(), matched.end(), visible.begin(), visible.end(),
                              std::back_inserter(members));
        return members;
    }

private:
    CHierarchyMap m_map{nullptr, nullptr};
};

// Checks the same filter texts that the template loader of CAgreementHierarchy parses, so that a
// broken one is reported here by row and template name.
TEST(DGAgreementTest, TheTemplateTextsParseAsTheAgentsReceiveThem)
{
    const DGAgreementFixture fixture = Brix::Testing::ReadDGAgreementFixture();
    // Without rows the loops below would check nothing and the test would pass.
    ASSERT_FALSE(fixture.rows.empty());
    for (const DGAgreementRow& row : fixture.rows)
        for (const auto& entry : row.currentTemplates)
        {
            Brix::Common::DataDefinition::Filter::CompositeFilter filter;
            EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(entry.filter, &filter))
                << row.name << ": " << entry.name;
            EXPECT_TRUE(filter.IsInitialized()) << row.name << ": " << entry.name;
            Brix::Common::DataDefinition::Filter::TimeFilter timeFilter;
            EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(entry.timeFilter, &timeFilter))
                << row.name << ": " << entry.name;
        }
}

TEST(DGAgreementTest, EveryRowYieldsTheExpectedMembers)
{
    const DGAgreementFixture fixture = Brix::Testing::ReadDGAgreementFixture();
    for (const DGAgreementRow& row : fixture.rows)
    {
        SCOPED_TRACE(row.name);
        DGMemStorage storage;
        for (const DGAgreementReport& report : row.computers)
            Report(storage, fixture, report);
        // Must come before the pending reports are added; otherwise they would be merged too and
        // the overlay would go untested.
        storage.Merge();
        for (const DGAgreementReport& report : row.pending)
            Report(storage, fixture, report);
        ASSERT_EQ(storage.GetPendingCount(), row.pending.size());

        // Visible computers come from the row's computers alone. A computer that occurs only in a
        // pending report can match keys but is never a member of a group.
        CAgreementHierarchy hierarchy(fixture, row);
        for (const auto& expected : row.expected)
        {
            if (expected.keys)
            {
                std::vector<TemplateKey> keys;
                for (const DGAgreementKey& key : *expected.keys)
                    keys.push_back(ToKey(fixture, key));
                // A plain key list bypasses the hierarchy, so visibility plays no part. The result
                // is compared as the storage orders it, and the fixture must list the members
                // ascending.
                EXPECT_EQ(storage.MatchComputers(keys), expected.members) << expected.keys->size() << " keys";
            }
            else
            {
                EXPECT_EQ(hierarchy.Members(storage, expected.group), expected.members) << expected.group;
            }
        }
        // Merging the pending reports changes no answer.
        storage.Merge();
        for (const auto& expected : row.expected)
        {
            if (!expected.keys)
            {
                EXPECT_EQ(hierarchy.Members(storage, expected.group), expected.members)
                    << "merged: " << expected.group;
            }
        }
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
