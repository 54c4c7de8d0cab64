#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brix::Common::Kernel
{

/// A reusable holder of one text converted from UTF-8 to UTF-16, from which
/// a comparer makes sort keys without converting again. One thread at a time.
class IUtf16Buffer
{
public:
    virtual ~IUtf16Buffer() = default;

    /// Converts `text` into the storage (invalid sequences become U+FFFD).
    /// Throws std::runtime_error when the conversion fails; the length then
    /// stays as it was.
    virtual void Assign(const std::string& text) = 0;
    /// The number of UTF-16 code units of the last text assigned.
    virtual std::int32_t GetLength() const = 0;
    /// The storage; its first GetLength() units hold the text.
    virtual const std::vector<char16_t>& GetData() const = 0;
};

using IUtf16BufferPtr = std::shared_ptr<IUtf16Buffer>;

}  // namespace Brix::Common::Kernel
