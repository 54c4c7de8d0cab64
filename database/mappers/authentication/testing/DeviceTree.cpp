/*
 * Builds one fixed set of groups, computers, users and rights and puts it into a database for
 * tests. DeviceTreeSeed assembles the rows in memory, WriteDeviceTree empties the seeded tables
 * and writes those rows over the caller's connection, and ResetAuthenticationTables empties a
 * second set of tables over a connection of its own. The computers come from the single list
 * kComputers, so the seed and the aggregated rows agree on ids and uuids.
 */
#include "database/mappers/authentication/testing/DeviceTree.h"

#include <boost/uuid/string_generator.hpp>
#include <cstdio>

#include "Services/Authentication/entity.pb.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing::Devices
{

namespace
{

// The second object in both permission sets of DeviceTreeSeed. The rows with this uuid carry the
// flags that set writer and reader apart, while the rows for Office have all flags false.
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";

// The generator throws on malformed text, so a broken constant stops the seeding instead of
// storing a wrong key.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

// Rows of a table missing here would outlive WriteDeviceTree and mix with the new seed, so a table
// added to the seed belongs in this list too.
const char* const kSeededTables[] = {"tbl_static_groups",
                                     "tbl_dynamic_groups",
                                     "tbl_dynamic_group_templates",
                                     "tbl_computers",
                                     "tbl_security_users",
                                     "tbl_security_groups",
                                     "tbl_competences",
                                     "tbl_security_groups_to_users",
                                     "tbl_competence_access_rights",
                                     "tbl_objects_acl",
                                     "tbl_competences_to_security_groups",
                                     "tbl_objects_placement"};

const char* const kAuthenticationTables[] = {"tbl_authentication_hardware",
                                             "tbl_authentication_device",
                                             "tbl_authentication_device_fingerprint_hash",
                                             "tbl_authentication_device_fingerprint_salt",
                                             "tbl_authentication_credential",
                                             "tblf_computercloningtickets_status",
                                             "tbl_computers_aggr"};

// The group is held as uuid and as number, and both must name the same row of staticGroups: kLab
// goes with 11.
struct SeededComputer
{
    int id;
    std::string uuid;
    std::string group;
    int groupId;
    std::string name;
};

// The last two names differ only in case and sit in different groups, so a lookup by name that
// ignores case matches both.
const SeededComputer kComputers[] = {{101, kPc1, kOffice, 10, "pc-1"},
                                     {102, kPc2, kLab, 11, "pc-2"},
                                     {103, kPc3, kElsewhere, 12, "pc-3"},
                                     {104, kPcLab, kLab, 11, "PC-Lab"},
                                     {105, kPcLabElsewhere, kElsewhere, 12, "pc-lab"}};

}  // namespace

// Twelve digits and the closing zero fill the 13 characters. The number is written in hexadecimal:
// 500 gives 00000000-0000-4000-8000-0000000001f4.
std::string UuidText(int number)
{
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012x", static_cast<unsigned>(number));
    return std::string("00000000-0000-4000-8000-") + digits;
}

CAccessSeed DeviceTreeSeed()
{
    CAccessSeed seed;
    // A row names its parent by uuid and by number; the root has an empty parent and 0. Lab (11)
    // points to Office (10) and Office to All (1), while Elsewhere hangs directly below All.
    seed.staticGroups = {{1, U(kRoot), {}, 0, "All"},
                         {10, U(kOffice), U(kRoot), 1, "Office"},
                         {11, U(kLab), U(kOffice), 10, "Lab"},
                         {12, U(kElsewhere), U(kRoot), 1, "Elsewhere"}};
    for (const auto& computer : kComputers)
    {
        seed.computers.push_back(
            {computer.id, U(computer.uuid), U(computer.group), computer.groupId, computer.name});
        seed.placements.push_back(
            {computer.id, U(computer.uuid), 11, 0, computer.groupId, U(computer.group)});
    }
    seed.users = {{1, U(kWriter), "writer", {}}, {2, U(kReader), "reader", {}}};
    // Rights reach a user through matching pairs of number and uuid: reader 2 is a member of group
    // 21, which is assigned set 31. A pair has to stay the same in every list that uses it.
    const std::string writers = "9b000000-0000-4000-8000-000000000001";
    const std::string readers = "9b000000-0000-4000-8000-000000000002";
    const std::string writing = "9c000000-0000-4000-8000-000000000001";
    const std::string reading = "9c000000-0000-4000-8000-000000000002";
    seed.securityGroups = {{20, U(writers), "writers"}, {21, U(readers), "readers"}};
    seed.memberships = {{20, U(writers), 1, U(kWriter)}, {21, U(readers), 2, U(kReader)}};
    seed.permissionSets = {{30, U(writing), "writing"}, {31, U(reading), "reading"}};
    // The sets differ only in the third flag of the access type row, the right to write, which the
    // reader lacks.
    seed.permissionSetRows = {{30, U(kOffice), false, false, false},
                              {30, U(kGroupAccessType), true, true, true},
                              {31, U(kOffice), false, false, false},
                              {31, U(kGroupAccessType), true, true, false}};
    seed.assignments = {{30, U(writing), 20, U(writers)}, {31, U(reading), 21, U(readers)}};
    return seed;
}

void WriteDeviceTree(otl_connect& connection)
{
    for (const char* table : kSeededTables)
        connection.direct_exec((std::string("DELETE FROM ") + table).c_str());
    // The deletes are committed on their own, so a failure in Write does not bring the old rows
    // back.
    connection.commit();
    DeviceTreeSeed().Write(connection);
}

void ResetAuthenticationTables(const std::string& connectionString)
{
    otl_connect connection;
    // The 0 turns auto-commit off: the deletes and inserts form one transaction, which the commit
    // below has to close before logging off.
    connection.rlogon(connectionString.c_str(), 0);
    for (const char* table : kAuthenticationTables)
        connection.direct_exec((std::string("DELETE FROM ") + table).c_str());
    // Only number and uuid are given, so the remaining columns, the hardware among them, take the
    // table's defaults.
    for (const auto& computer : kComputers)
        connection.direct_exec(("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (" +
                                std::to_string(computer.id) + ", " + UuidLiteral(computer.uuid) + ")")
                                   .c_str());
    connection.commit();
    connection.logoff();
}

Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential DeviceCredential(
    const std::string& device)
{
    Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential credential;
    // Type and uuid together name the owner, since the same uuid under another entity type has
    // authenticator rows of its own.
    credential.entity.set_type(Brix::Common::Services::Authentication::EntityType::DEVICE);
    credential.entity.mutable_uuid()->set_uuid(device);
    credential.authenticators.push_back({0, "scrambled password", false});
    return credential;
}

}  // namespace Brix::Testing::Devices
