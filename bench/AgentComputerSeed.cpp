/*
 * Builds deterministic computers for simulated agents and writes them to an enrolment database.
 * Agent i gets the same uuid in its computer, its placement and its aggregated row, so callers can
 * derive that uuid again from the number alone.
 */
#include "bench/AgentComputerSeed.h"

#include <cstdio>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/testing/UuidLiteral.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Bench
{

std::string AgentUuid(int number)
{
    // Number 7 gives "8d000000-0000-4000-8000-000000000007"; the 36 characters and the terminator
    // fit the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "8d000000-0000-4000-8000-%012d", number);
    return text;
}

void SeedAgentComputers(const Brix::Testing::CEnrollmentDatabase& database, int agents)
{
    namespace Devices = Brix::Testing::Devices;
    Brix::Testing::CAccessSeed seed;
    const auto office = Brix::Database::Common::DAL::OdbcOtl::ParseUuid(Devices::kOffice);
    std::string aggregated;
    for (int i = 0; i < agents; ++i)
    {
        const int id = 10000 + i;
        const auto uuid = Brix::Database::Common::DAL::OdbcOtl::ParseUuid(AgentUuid(i));
        seed.computers.push_back({id, uuid, office, 10, "agent-" + std::to_string(i)});
        seed.placements.push_back({id, uuid, 11, 0, 10, office});
        // Collects one row per agent for a single INSERT, with a comma before each but the first.
        aggregated += (aggregated.empty() ? "" : ", ") + std::string("(") + std::to_string(id) + ", " +
                      Brix::Testing::UuidLiteral(AgentUuid(i)) + ")";
    }
    seed.Write(database.ConnectionString());
    database.Execute("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES " + aggregated);
}

}  // namespace Brix::Bench
