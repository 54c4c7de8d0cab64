#pragma once

#include <functional>
#include <string>

class otl_connect;

namespace Brix::Testing
{

/// Gives the empty database of the connection what a new installation
/// creates (base tables, star schema, seed rows, routines, views and the
/// finished version row) and commits, as InstallDatabase does for MySQL, but
/// in a fraction of its time: the tables and their rows are copied from an
/// installed template database, the routines and views come from the
/// routine script. The template belongs to this build of the running test
/// program; the first process that finds it missing or unfinished installs
/// it, under a server lock. Tests of the installation itself install for real.
void InstallFromTemplate(otl_connect& connection);
/// The same on a connection of its own to the database.
void InstallFromTemplate(const std::string& connectionString);

/// The name of a database that belongs to this build of the running program
/// (its path and the time it was written), under the prefix: a rebuilt
/// program gets databases of its own, and they are left to the test server,
/// which goes with the test run.
std::string BuildDatabaseName(const std::string& prefix);

/// Makes sure that the database exists and holds a finished installation:
/// under the database's install lock on the server, a database that is
/// missing or whose version row is missing (an interrupted fill) is created
/// anew and filled on a connection to it. Processes that come later wait for
/// the lock and find the database finished.
void EnsureInstalledDatabase(const std::string& name, const std::function<void(otl_connect&)>& fill);

/// Takes a named server lock for the connection's session (it ends with the
/// session), waiting for a session of another process that holds it.
void TakeServerLock(otl_connect& connection, const std::string& lock);

}  // namespace Brix::Testing
