/*
 * Pins the contents of a fixed lookup between static object types and identifiers, and of a
 * separate set of predefined identifiers. Both tests only query default-built const tables and
 * compare the answers with literals, so an edit to the checked entries or their order must be
 * repeated here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/mappers/StaticObjectTypeIdentifierTable.h"

namespace
{
namespace SO = Brix::Common::DataDefinition::StaticObject;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectTypeIdentifierTable;
using ::testing::ElementsAre;

TEST(StaticObjectTypeIdentifierTableTest, IndexesKeepTheInsertionOrderWithinAKey)
{
    const CStaticObjectTypeIdentifierTable table;
    // ElementsAre compares position by position: the identifier ending in 3 must come before the
    // one ending in 2, so sorting the values under a key would fail.
    EXPECT_THAT(table.GetIdentifiers(SO::SECURITY_USER_TO_SECURITY_GROUP_RELATION),
                ElementsAre("00000000-0000-0000-7004-000000000003", "00000000-0000-0000-7004-000000000002"));
    EXPECT_THAT(
        table.GetTypes("00000000-0000-0000-7004-000000000022"),
        ElementsAre(SO::POLICY, SO::POLICY_TO_STATIC_GROUP_RELATION, SO::POLICY_TO_DYNAMIC_GROUP_RELATION,
                    SO::POLICY_TO_COMPUTER_RELATION, SO::STANDART_EXCLUSION));
    EXPECT_THAT(table.GetTypes("00000000-0000-0000-7004-000000000000"),
                ElementsAre(SO::STATIC_GROUP, SO::COMPUTER, SO::DYNAMIC_GROUP));
    // A type without identifiers gives an empty result.
    EXPECT_TRUE(table.GetIdentifiers(SO::NOTIFICATION).empty());
    EXPECT_TRUE(table.GetIdentifiers(SO::CLIENT_TRIGGER_GROUP).empty());
    EXPECT_EQ(table.Forward().size(), 29u);
}

TEST(StaticObjectTypeIdentifierTableTest, PredefinedSetHoldsItsFiftySixIdentifiers)
{
    const CStaticObjectTypeIdentifierTable table;
    EXPECT_EQ(table.Identifiers().size(), 56u);
    EXPECT_FALSE(table.IsPredefinedIdentifier("00000000-0000-0000-7022-000000000035"));
    EXPECT_TRUE(table.IsPredefinedIdentifier("00000000-0000-0000-7022-000000000036"));
    EXPECT_TRUE(table.IsPredefinedIdentifier("00000000-0000-0000-7004-000000000034"));
    // This identifier has five types in the other test, yet is outside the set: being in the
    // lookup does not make it predefined.
    EXPECT_FALSE(table.IsPredefinedIdentifier("00000000-0000-0000-7004-000000000022"));
    // Each hierarchy holds its own copy; copies are equal.
    const CStaticObjectTypeIdentifierTable other;
    EXPECT_EQ(table.Forward(), other.Forward());
    EXPECT_EQ(table.Identifiers(), other.Identifiers());
}

}  // namespace
