#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/mappers/automation/AutomationManagementMapper.h"

// What belongs to the management mapper as a whole and needs no database.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationManagementMapper;

TEST(AutomationMapperClassTest, ConfigurationHashIsTheLowerCaseSha1OfTheBytes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& [bytes, hash] : cases)
    {
        EXPECT_EQ(CAutomationManagementMapper::ComputeConfigurationHash(bytes), hash);
        EXPECT_EQ(hash.size(), 40u);
    }
    // A zero byte inside the configuration counts.
    EXPECT_NE(CAutomationManagementMapper::ComputeConfigurationHash(std::string("\x08\x00", 2)),
              CAutomationManagementMapper::ComputeConfigurationHash(std::string("\x08", 1)));
}

}  // namespace
}  // namespace Brix::Testing
