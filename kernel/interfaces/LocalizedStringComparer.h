#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Brix::Common::Kernel
{

class IUtf16Buffer;

/// Compares texts as a locale sorts them and makes sort keys whose byte-wise
/// order is that order. One thread at a time; failures throw
/// std::runtime_error.
class ILocalizedStringComparer
{
public:
    virtual ~ILocalizedStringComparer() = default;

    /// The warning of the collator's creation or of the latest comparison;
    /// valid until the comparer's next operation.
    virtual const std::string& GetLastWarning() = 0;
    /// -1, 0 or 1 as `first` sorts before, with or after `second` (UTF-8).
    virtual std::int32_t Compare(const std::string& first, const std::string& second) = 0;
    /// Digit runs compare by their numeric value when on.
    virtual void SetNumericCollation(bool on) = 0;
    /// Byte-wise comparison of two zero-terminated sort keys: -1, 0 or 1.
    virtual std::int32_t CompareSortKeys(const std::uint8_t* first, const std::uint8_t* second) const = 0;
    /// Writes the sort key of `text` into `key` (of `capacity` bytes) and
    /// answers its full length; a length above `capacity` means it did not fit.
    virtual std::int32_t GetSortKey(const std::string& text, std::uint8_t* key, std::int32_t capacity) = 0;
    /// GetSortKey for the text held by `text`, without converting it again.
    virtual std::int32_t GetSortKeyUtf16(std::uint8_t* key, std::int32_t capacity,
                                         const IUtf16Buffer& text) = 0;
};

using ILocalizedStringComparerPtr = std::shared_ptr<ILocalizedStringComparer>;

}  // namespace Brix::Common::Kernel
