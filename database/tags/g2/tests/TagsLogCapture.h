#pragma once

#include <string>
#include <vector>

namespace Brix::Testing
{

/// The lines logged under the tags scope while the object lives, on the
/// database tests' logging set-up.
class CTagsLogCapture
{
public:
    CTagsLogCapture();
    /// The lines that contain the text.
    std::vector<std::string> LinesWith(const std::string& text) const;
};

}  // namespace Brix::Testing
