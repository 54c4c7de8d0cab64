#pragma once

#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;

/// Audit texts of the recovery material reads.
namespace RecoveryAudit
{
constexpr std::uint64_t kDomain = 0x071000000000084EULL;
constexpr std::uint64_t kAction = 0x0710000000000448ULL;
constexpr std::int64_t kPasswordsRead = 4294968444LL;
constexpr std::int64_t kDataRead = 4294968443LL;
constexpr std::int64_t kIdentifiersListed = 4294968459LL;
}  // namespace RecoveryAudit

/// The computer's name and the names of its groups from the top group down
/// to its parent, joined with "\" ("\" alone when not even the parent is
/// known). A computer the map does not know, or no map, gives two empty
/// texts. The group chain is walked under the map's exclusive lock.
void FindComputerNameAndPath(CHierarchyMap* hierarchy, const std::string& computer, std::string& name,
                             std::string& path);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
