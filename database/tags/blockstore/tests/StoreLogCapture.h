#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// The lines logged under the database and tags scopes while the object
/// lives, on the database tests' logging set-up.
class CStoreLogCapture
{
public:
    CStoreLogCapture();
    std::vector<std::string> Lines() const;
    /// The lines that contain the text.
    std::vector<std::string> LinesWith(const std::string& text) const;
};

}  // namespace Brix::Testing
