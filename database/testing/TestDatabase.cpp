#include "database/testing/TestDatabase.h"

#include <cstdlib>
#include <stdexcept>

namespace Brix::Testing
{

std::string TestConnectionString()
{
    const char* value = std::getenv("BRIX_TEST_ODBC");
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(
            "BRIX_TEST_ODBC is not set: run the tests through scripts/test.sh, which starts the test "
            "database");
    return value;
}

}  // namespace Brix::Testing
