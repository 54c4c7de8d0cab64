#pragma once

#include <string>

#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

/// A session on the test server's database with the installer's whole schema
/// (base tables, star schema, routines and seed rows), shared by every test
/// process of one build of the test program: the first session that finds it
/// missing or unfinished makes it from the installed template (see
/// InstallFromTemplate) under a server lock; the database is named after the
/// program's build, so a rebuilt schema gets a database of its own, and it is
/// left to the test server, which goes with the test run.
/// The session holds the database's use lock from construction to
/// destruction (sessions of other processes wait for it), works in one open
/// transaction on its connection and rolls it back when destroyed, so each
/// test sees the installed schema as installed.
class CSharedInstalledDatabase
{
public:
    CSharedInstalledDatabase();
    ~CSharedInstalledDatabase();
    CSharedInstalledDatabase(const CSharedInstalledDatabase&) = delete;
    CSharedInstalledDatabase& operator=(const CSharedInstalledDatabase&) = delete;

    const std::string& ConnectionString() const { return m_connectionString; }
    otl_connect& Connection() { return m_connection; }

private:
    std::string m_connectionString;
    otl_connect m_connection;
};

}  // namespace Brix::Testing
