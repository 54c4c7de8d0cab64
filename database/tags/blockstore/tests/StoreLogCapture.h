#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// The lines the tag store logs (database and tags scopes) while the object
/// lives. Linking it sets the trace log up once for the test program, in a
/// folder of its own, with every level written.
class CStoreLogCapture
{
public:
    CStoreLogCapture();
    std::vector<std::string> Lines() const;
    /// The lines that begin with the prefix.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
};

}  // namespace Brix::Testing
