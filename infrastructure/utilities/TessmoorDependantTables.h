#pragma once
// The log tables whose hash values the reputation cloud is asked about, and
// the change sequence numbers (CSNs) up to which each has been processed.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::Tessmoor
{

enum class CDependantTableId : std::int32_t
{
    Threat = 0,
    Firewall = 1,
    FilteredWebsites = 2,
};

/// The index 0 to 2 of an id; every descriptor operation throws
/// std::out_of_range "DependantTableIdToIndex: id not found." for another id.
std::size_t DependantTableIdToIndex(CDependantTableId id);
/// All ids in index order; built once, shared read-only.
const std::vector<CDependantTableId>& GetDependantTableIds();
std::string GetDependantTableName(CDependantTableId id);
std::string GetDependantTableShortName(CDependantTableId id);
/// (log type number, hash-column symbol)
std::pair<std::int32_t, std::int32_t> GetDependantTableLogType(CDependantTableId id);
std::string GetStatusTableName();
/// The key of the table's current sync CSN in the reputation status store.
std::string GetCurrentlySyncCsnKey(CDependantTableId id);

/// One CSN per dependant table in index order; negative means none (−1 is
/// written for that).
class CTessmoorDependantCsns
{
public:
    using LogTypeCsns = std::map<std::int32_t, std::int64_t>;

    CTessmoorDependantCsns() { Clear(); }
    CTessmoorDependantCsns(std::int64_t threat, std::int64_t firewall, std::int64_t filteredWebsites)
        : m_csns{threat, firewall, filteredWebsites}
    {
    }

    std::int64_t& operator[](CDependantTableId id) { return m_csns[DependantTableIdToIndex(id)]; }
    std::int64_t operator[](CDependantTableId id) const { return m_csns[DependantTableIdToIndex(id)]; }

    void Clear();
    bool IsEmpty() const;
    /// Takes each of the other's values that is not negative.
    void MergeFrom(const CTessmoorDependantCsns& other);
    bool operator==(const CTessmoorDependantCsns& other) const { return m_csns == other.m_csns; }
    /// True at the first table for which predicate(own, other's) is true.
    bool AnyOf(const std::function<bool(std::int64_t, std::int64_t)>& predicate,
               const CTessmoorDependantCsns& other) const;
    /// Inserts (log type → CSN) per table; entries already there are kept.
    void PutIntoMap(LogTypeCsns& map) const;
    /// Clears, then takes the map's value per log type; returns how many
    /// tables' log types were missing.
    int TakeFromMap(const LogTypeCsns& map);
    std::string ToString() const;

private:
    std::array<std::int64_t, 3> m_csns;
};

std::ostream& operator<<(std::ostream& out, const CTessmoorDependantCsns& csns);

/// The last CSNs and the number of result items that go with them.
struct CTessmoorDependantResult
{
    CTessmoorDependantCsns lastCsns;
    std::uint64_t resultSize = 0;

    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const CTessmoorDependantResult& result);

}  // namespace Brix::Common::Tessmoor
