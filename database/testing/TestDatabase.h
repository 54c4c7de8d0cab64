#pragma once

#include <string>

namespace Brix::Testing
{

/// The ODBC connection string of the throw-away database that the test
/// command starts (environment variable BRIX_TEST_ODBC). Fails the calling
/// test with a clear message when it is not set: database tests never skip.
std::string TestConnectionString();

}  // namespace Brix::Testing
