#pragma once

// The group tree with computers and console users that the tests of the
// device storage and of the authentication services seed into an installed
// database, and the authentication tables they empty between tests.

#include <string>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/security/StoredCredential.h"

class otl_connect;

namespace Brix::Testing::Devices
{

// The seeded tree: All > Office > Lab, and All > Elsewhere.
inline const std::string kRoot = "00000000-0000-0000-7001-000000000001";
inline const std::string kOffice = "6a000000-0000-4000-8000-00000000000a";
inline const std::string kLab = "6a000000-0000-4000-8000-00000000000b";
inline const std::string kElsewhere = "6a000000-0000-4000-8000-00000000000c";
// Computers "pc-1" in Office, "pc-2" and "PC-Lab" in Lab, "pc-3" and "pc-lab" in Elsewhere.
inline const std::string kPc1 = "8c000000-0000-4000-8000-000000000001";
inline const std::string kPc2 = "8c000000-0000-4000-8000-000000000002";
inline const std::string kPc3 = "8c000000-0000-4000-8000-000000000003";
inline const std::string kPcLab = "8c000000-0000-4000-8000-000000000004";
inline const std::string kPcLabElsewhere = "8c000000-0000-4000-8000-000000000005";
// Console users: the writer may read, use and write in Office and below, the
// reader only read and use there; neither has rights in Elsewhere.
inline const std::string kWriter = "9a000000-0000-4000-8000-000000000001";
inline const std::string kReader = "9a000000-0000-4000-8000-000000000002";
// The server's own uuid, the source of the tickets it writes.
inline const std::string kServer = "5e000000-0000-4000-8000-0000000000aa";

/// The uuid text whose last digits hold the number.
std::string UuidText(int number);

/// The rows of the tree above, its computers and its two console users.
CAccessSeed DeviceTreeSeed();

/// Empties the tables the seed fills and writes the seed, committed.
void WriteDeviceTree(otl_connect& connection);

/// Empties the authentication tables (hardware, devices, fingerprint hashes
/// and salts, credentials, cloning tickets) and gives every seeded computer
/// an aggregated row without hardware, committed.
void ResetAuthenticationTables(const std::string& connectionString);

/// A shared password of the device, as the enrolment stores one.
Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CStoredCredential DeviceCredential(
    const std::string& device);

}  // namespace Brix::Testing::Devices
