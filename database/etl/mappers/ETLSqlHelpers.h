#pragma once

// Statement helpers the ETL mappers share to hand sets of identifiers to
// set-based statements: the bulk insert of 32-bit identifiers into a
// one-column table and the split of a long list into index ranges. They keep
// nothing, run on the caller's connection inside its transaction and never
// commit.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Value groups of the statement that carries the bulk of an identifier insert.
inline constexpr std::int32_t kIdsPerInsertStatement = 50;

/// One statement of an identifier insert: its number of value groups and
/// the stream rows written through it (each row fills every group).
struct IdInsertStep
{
    std::int32_t groups = 0;
    std::int32_t rows = 0;
    bool operator==(const IdInsertStep&) const = default;
};

/// The statements that inserting `count` identifiers takes: the 50-group
/// statement for the whole fifties (as many rows as there are fifties), then
/// one statement sized to the remainder, each only when it has rows.
std::vector<IdInsertStep> PlanIdInserts(std::size_t count);

/// "insert into <target> values(:i1<int>),...,(:i<groups><int>);".
std::string BuildIdInsertStatement(const std::string& target, std::int32_t groups);

/// Inserts every identifier as one row into `target`, a table with a single
/// integer column written as statements must name it (for example
/// "dbo.#name (id)"). The fifties go in one stream with a buffer of 50 rows,
/// so one execution carries up to 2,500 identifiers; the rest in a statement
/// sized to it. An empty list executes nothing. Database errors pass out.
void InsertIdsIntoTable(otl_connect& connection, const std::vector<std::int32_t>& ids,
                        const std::string& target);

/// The numbers of [first, last) in decimal, joined by the separator.
template <class Iterator>
std::string JoinNumbers(Iterator first, Iterator last, const char* separator)
{
    std::string text;
    for (auto it = first; it != last; ++it)
        text += (it == first ? "" : separator) + std::to_string(*it);
    return text;
}

/// A half-open range [first, second) of list indexes.
using BatchRange = std::pair<std::int32_t, std::int32_t>;

/// The ranges of `size` elements that cover the list, the last one shorter
/// when the size does not divide the count; none for an empty list. Throws
/// for a size below 1.
std::vector<BatchRange> SplitIntoBatchRanges(const std::vector<std::int64_t>& values, std::int32_t size);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
