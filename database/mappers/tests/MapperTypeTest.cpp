/*
 * Checks the table of mapper types from two sides. The first tests ask the lookup functions for
 * numbers, names, the report range and the numbers without a mapper. The last one writes small
 * tables to a temporary directory, runs the Python generator on them through the shell and judges
 * it by its status alone, so it needs python3 and the source tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "database/mappers/types/Mapper.h"

using Brix::Common::Database::GetMapperTypeEnumeratorName;
using Brix::Common::Database::GetMapperTypeName;
using Brix::Common::Database::IsReportMapperType;
using Brix::Common::Database::IsUnusedMapperType;
using Brix::Common::Database::MapperType;

TEST(MapperTypeTest, NumbersAndNamesOfTheTable)
{
    // Each number is written out beside its enumerator, so a shift in the enumeration fails here
    // even when the names still agree.
    const struct
    {
        MapperType type;
        int number;
        const char* name;
    } cases[] = {
        {MapperType::StaticGroupsManagementMapper, 0, "StaticGroupsManagementMapper"},
        {MapperType::ConnectionPoolMapper, 2, "ConnectionPoolMapper"},
        {MapperType::ActionsMapperServerTasks, 6, "ActionsMapperServerTasks"},
        {MapperType::FetchDevicesMapper, 63, "FetchDevicesMapper"},
        {MapperType::WakeUpMapper, 303, "WakeUpMapper"},
        {MapperType::KeyValueAccessMapper, 308, "KeyValueAccessMapper"},
        {MapperType::DBSetupper, 320, "DBSetupper"},
        {MapperType::AcceleratorAccessMapper, 334, "AcceleratorAccessMapper"},
        {MapperType::DGMemStorageMapper, 335, "DGMemStorageMapper"},
        {MapperType::ExclusionsManagementMapper, 337, "ExclusionsManagementMapper"},
        {MapperType::FetchComputersMapper2, 62, "FetchComputersMapper2"},
        {MapperType::FetchUnmanagedComputersAggregateReportMapper, 60,
         "FetchUnmanagedComputersAggregateReportMapper"},
        {MapperType::Fetchwebcontrolagregated_eventAggregateReportMapper, 299,
         "Fetchwebcontrolagregated_eventAggregateReportMapper"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.type), c.number);
        // The way back from number to name; a null answer fails the comparison without being read.
        EXPECT_STREQ(GetMapperTypeEnumeratorName(c.number), c.name);
    }
}

TEST(MapperTypeTest, ReportTypesCarryTheQualifiedNameAndCoreTypesAreApart)
{
    // This lookup gives another text than GetMapperTypeEnumeratorName: for 63 that one answers
    // "FetchDevicesMapper", this one "CFetchDevicesMapper".
    EXPECT_STREQ(GetMapperTypeName(64), "MapperType::FetchComputerConnectedMapper");
    EXPECT_STREQ(GetMapperTypeName(80), "MapperType::Fetchaudit_eventReportMapper");
    // The devices mapper names itself by its class.
    EXPECT_STREQ(GetMapperTypeName(63), "CFetchDevicesMapper");
    EXPECT_STREQ(GetMapperTypeName(308), "MapperType::KeyValueAccessMapper");
    EXPECT_EQ(GetMapperTypeName(7), nullptr);
    EXPECT_TRUE(IsReportMapperType(64));
    EXPECT_TRUE(IsReportMapperType(299));
    // 63 is a report data mapper whose type name names no enumerator; it is
    // listed with the core types, as are 55 and 56 inside the report range.
    EXPECT_FALSE(IsReportMapperType(63));
    EXPECT_FALSE(IsReportMapperType(55));
    EXPECT_FALSE(IsReportMapperType(320));
}

TEST(MapperTypeTest, GapsNameNoMapper)
{
    // Takes in values outside the table as well: -1 lies below it and 338 just above 337, the
    // highest number in the first test.
    for (int gap : {7, 12, 318, 326, 338, -1})
    {
        SCOPED_TRACE(gap);
        EXPECT_EQ(GetMapperTypeEnumeratorName(gap), nullptr);
        EXPECT_FALSE(IsReportMapperType(gap));
    }
    EXPECT_EQ(Brix::Common::Database::kMapperTypeCount, 73 + 240);
}

TEST(MapperTypeTest, UnusedNumbersNameNoMapper)
{
    int unused = 0;
    // Runs past both ends of the table, so a number outside it that counted as unused would change
    // the total.
    for (int type = -1; type <= 340; ++type)
    {
        if (!IsUnusedMapperType(type))
            continue;
        ++unused;
        EXPECT_EQ(GetMapperTypeEnumeratorName(type), nullptr) << type;
    }
    // The list below names 16 of these 19, so the other three are held by this total alone.
    EXPECT_EQ(unused, 19);
    for (int type : {7, 12, 13, 32, 36, 38, 40, 44, 45, 69, 73, 81, 98, 304, 306, 318})
        EXPECT_TRUE(IsUnusedMapperType(type)) << type;
    // An unused number is one the table marks so. 326 and 338 have no name either, yet they are
    // plain gaps and do not count.
    for (int type : {2, 56, 63, 326, 338})
        EXPECT_FALSE(IsUnusedMapperType(type)) << type;
}

namespace
{
// Runs the generator on a small table; answers its exit status.
int RunGenerator(const std::string& table)
{
    // The process id keeps test processes that run side by side out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("brix-mapper-types-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the whole table is on disk before the generator
        // reads it.
        std::ofstream out(dir / "table.txt");
        out << table;
    }
    const std::string command =
        "python3 " + std::string(BRIX_SOURCE_DIR) + "/database/mappers/types/gen/mapper_types.py " +
        (dir / "table.txt").string() + " " + (dir / "out.h").string() + " 2>/dev/null";
    // On POSIX this is a wait status and not the plain exit code, so callers compare it with 0
    // only.
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(dir);
    return status;
}
}  // namespace

TEST(MapperTypeTest, GeneratorRefusesBrokenTables)
{
    // A good table has to pass first: a missing interpreter or script also gives a status other
    // than 0, and the refusals below would then prove nothing.
    EXPECT_EQ(RunGenerator("1 core A\n2 report B CB\n3 unused\n"), 0);
    // In order: a number twice, a name twice, an unknown kind, a negative number, no name, a
    // number both used and unused in either order, unused twice, and too many fields.
    const char* broken[] = {
        "1 core A\n1 core B\n", "1 core A\n2 core A\n", "1 other A\n",          "-1 core A\n",   "1 core\n",
        "1 core A\n1 unused\n", "1 unused\n1 core A\n", "1 unused\n1 unused\n", "1 core A B C\n"};
    for (const char* table : broken)
    {
        SCOPED_TRACE(table);
        EXPECT_NE(RunGenerator(table), 0);
    }
}
