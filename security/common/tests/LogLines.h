#pragma once

#include <string>
#include <vector>

namespace Brix::Authentication::Common::Testing
{

/// The lines logged under the authentication scope since the last `Clear`.
/// The test program sets the trace log up once, in a folder of its own.
std::vector<std::string> AuthenticationLogLines();
void ClearAuthenticationLogLines();

}  // namespace Brix::Authentication::Common::Testing
