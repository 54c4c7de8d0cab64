#pragma once

// An installed database for the staff hierarchy's tests: seeds staff user
// groups, staff users and console users with rights, and gives the
// hierarchy loaders that read them back through the installed routines.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Users/userdata_proto.pb.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Testing
{

inline constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
inline constexpr const char* kLostAndFound = "00000000-0000-0000-7001-000000000002";

/// The uuid text whose last twelve digits are the number in hexadecimal, in
/// a family of its own by the fourth group (groups, users, console users).
std::string StaffUuid(const char* family, int number);

/// One right of a console user on an object.
struct CStaffRight
{
    std::string object;
    bool read = false;
    bool use = false;
    bool write = false;
};

class CStaffDatabase
{
public:
    using Hierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
    using UserData = Brix::Common::DataDefinition::Users::UserData;

    explicit CStaffDatabase(const std::string& prefix);

    const std::string& Cs() const { return m_database.Cs(); }
    const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool() const
    {
        return m_database.Pool();
    }

    /// Empties the staff tables and removes the console users it added.
    void Clear();
    /// A group row; an empty parent is stored as NULL.
    void AddGroup(const std::string& uuid, const std::string& parent, std::int32_t id,
                  const std::string& name);
    /// A staff user row; its SID lives in the data, as the server writes it.
    void AddUser(const std::string& uuid, const std::string& parent, std::int32_t id, const std::string& name,
                 const std::string& sid = {}, UserData data = {});
    /// An enabled console user with a permission set of its own per right,
    /// granted through a security group of its own.
    void AddConsoleUser(const std::string& uuid, const std::vector<CStaffRight>& rights);

    /// Installs loaders that read the rows through the load routines, each
    /// in a transaction of its own, counting their calls from zero.
    void InstallLoaders(Hierarchy& hierarchy);
    int HierarchyLoads() const { return m_hierarchyLoads; }
    int UsersLoads() const { return m_usersLoads; }

private:
    CPooledScratchDatabase m_database;
    std::int32_t m_nextId = 900000;
    std::atomic<int> m_hierarchyLoads{0};
    std::atomic<int> m_usersLoads{0};
};

}  // namespace Brix::Testing
