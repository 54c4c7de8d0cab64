// Gives an installed database the account of the built-in system user, under
// which the server acts on its own: system-account-seeder <connection
// string>. The access hierarchy decides the system user's rights like any
// user's, from an account in a group whose permission set grants read, use
// and write on the root group and on certificates. This installer does not
// make that account; the end-to-end tests of what the server stores on its
// own give it first.
#include <iostream>
#include <string>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/odbc/OtlConnect.h"

namespace
{

using Brix::Testing::CAccessSeed;

CAccessSeed::Uuid U(const std::string& text)
{
    return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text);
}

void Seed(const std::string& connectionString)
{
    const auto system = U("00000000-0000-0000-7002-000000000001");
    const auto root = U("00000000-0000-0000-7001-000000000001");
    const auto group = U("00000000-0000-0000-0e2e-000000000031");
    const auto set = U("00000000-0000-0000-7009-000000000002");
    CAccessSeed seed;
    seed.staticGroups = {{1, root, {}, 0, "All"}};
    seed.users = {{11, system, "system-user", {}}};
    seed.securityGroups = {{21, group, "System"}};
    seed.memberships = {{21, group, 11, system}};
    seed.permissionSets = {{31, set, "Administrator"}};
    seed.permissionSetRows = {{31, root, true, true, true},
                              {31, U("00000000-0000-0000-7004-000000000014"), true, true, true}};
    seed.assignments = {{31, set, 21, group}};
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    seed.Write(connection);
    connection.logoff();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: system-account-seeder <connection string>\n";
        return 2;
    }
    try
    {
        Seed(argv[1]);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "system-account-seeder: " << error.what() << "\n";
        return 1;
    }
}
