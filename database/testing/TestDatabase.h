#pragma once

#include <string>

namespace Brix::Testing
{

/// The ODBC connection string of the throw-away database that the test
/// command starts (environment variable BRIX_TEST_ODBC). Fails the calling
/// test with a clear message when it is not set: database tests never skip.
std::string TestConnectionString();

/// The test connection string pointed at another database of the test server.
std::string TestConnectionStringFor(const std::string& database);

}  // namespace Brix::Testing
