#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The base of every column dictionary: the value-type independent part.
/// Dictionaries are shared by every column that uses them, only grow, and
/// hold no code for null. Not thread-safe.
class CAbstractDictionary
{
public:
    virtual ~CAbstractDictionary() = default;

    /// Releases the spare capacity of the code-indexed store and answers the
    /// number of values it holds (0 for the kinds without such a store).
    virtual std::uint64_t shrinkToFit() = 0;
    /// The byte length of a code's value; only the blob dictionary answers,
    /// the others throw std::runtime_error.
    virtual std::uint64_t getValueSizeInBytes(std::int32_t code) const;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
