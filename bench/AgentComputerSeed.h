#pragma once
// The computers of the benchmarks' simulated agents, in the group "Office"
// with their aggregated rows, as the groups store keeps computers that may
// enrol.
#include <string>

namespace Brix::Testing
{
class CEnrollmentDatabase;
}

namespace Brix::Bench
{

/// The uuid of simulated agent `number`.
std::string AgentUuid(int number);

/// Writes the computers of agents 0 to `agents` - 1.
void SeedAgentComputers(const Brix::Testing::CEnrollmentDatabase& database, int agents);

}  // namespace Brix::Bench
