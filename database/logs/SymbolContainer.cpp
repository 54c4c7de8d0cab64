/*
 * Implements lookup, typed reading, adding, replacing, removing and comparison of log symbols over
 * two parallel vectors, one of numbers and one of values. A read searches for the number, then
 * checks the kind held, and throws if either does not fit. Writers turn their input into a stored
 * value and go through the private Add or Set, which check the lock and the symbol before touching
 * the vectors. Protocol messages are first sorted by kind in AddSymbol.
 */
#include "database/logs/SymbolContainer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace Brix::Common::Logs
{

namespace
{

std::string SymbolText(const char* before, std::int32_t symbol, const char* after)
{
    return before + std::to_string(symbol) + after;
}

}  // namespace

// Copies the symbols and values but not the lock state: the target ends unlocked even if it was
// locked before, and also after self-assignment.
CSymbolContainer& CSymbolContainer::operator=(const CSymbolContainer& other)
{
    if (this != &other)
    {
        m_symbols = other.m_symbols;
        m_values = other.m_values;
    }
    m_locked = false;
    return *this;
}

// Gives back spare capacity, as a locked container takes no additions. shrink_to_fit may
// reallocate, so references obtained from GetString or GetBlob before this call must not be used
// after it.
void CSymbolContainer::Lock()
{
    m_locked = true;
    m_symbols.shrink_to_fit();
    m_values.shrink_to_fit();
}

// A linear scan. Add refuses duplicates, so the first match is the sole one: in 30, 10, 20 the
// symbol 10 gives position 1 and 40 gives kAbsent.
std::size_t CSymbolContainer::Find(std::int32_t symbol) const
{
    const auto found = std::find(m_symbols.begin(), m_symbols.end(), symbol);
    return found == m_symbols.end() ? kAbsent : static_cast<std::size_t>(found - m_symbols.begin());
}

// Turns absence into an exception, so that callers can index m_values with the result without
// testing for kAbsent.
std::size_t CSymbolContainer::FindOrThrow(std::int32_t symbol) const
{
    const std::size_t position = Find(symbol);
    if (position == kAbsent)
        throw std::runtime_error(SymbolText("Cannot find symbol ", symbol, " in symbol container"));
    return position;
}

// No conversion between kinds is tried: get_if gives null for any other alternative, so asking for
// an int64_t where a double is stored throws.
template <class T>
const T& CSymbolContainer::Get(std::int32_t symbol) const
{
    const auto* value = std::get_if<T>(&m_values[FindOrThrow(symbol)]);
    if (value == nullptr)
        throw std::runtime_error(SymbolText("The symbol ", symbol, " exists but is not of requested type"));
    return *value;
}

// The getters in the header call these directly.
template const std::int64_t& CSymbolContainer::Get<std::int64_t>(std::int32_t) const;
template const double& CSymbolContainer::Get<double>(std::int32_t) const;
template const std::string& CSymbolContainer::Get<std::string>(std::int32_t) const;
template const CSymbolContainer::ResourceId& CSymbolContainer::Get<CSymbolContainer::ResourceId>(
    std::int32_t) const;
template const UuidBytes& CSymbolContainer::Get<UuidBytes>(std::int32_t) const;
template const CSymbolContainer::TimePoint& CSymbolContainer::Get<CSymbolContainer::TimePoint>(
    std::int32_t) const;
template const bool& CSymbolContainer::Get<bool>(std::int32_t) const;
template const CSymbolContainer::BlobValue& CSymbolContainer::Get<CSymbolContainer::BlobValue>(
    std::int32_t) const;

CSymbolContainer::MultiDataType CSymbolContainer::GetValue(std::int32_t symbol) const
{
    return ToMdtType(m_values[FindOrThrow(symbol)]);
}

CSymbolContainer::UuidMessage CSymbolContainer::GetUuid(std::int32_t symbol) const
{
    UuidMessage uuid;
    uuid.set_uuid(UuidToText(Get<UuidBytes>(symbol)));
    return uuid;
}

// Comes before any search or change in the adding and setting paths. RemoveSymbol does not call
// it.
void CSymbolContainer::CheckUnlocked(std::int32_t symbol) const
{
    if (m_locked)
        throw std::runtime_error(SymbolText("Cannot add symbol ", symbol, ": container is locked"));
}

// The one place where the vectors gain entries. Both get theirs at the end, which keeps equal
// positions belonging together.
CSymbolContainer& CSymbolContainer::Add(std::int32_t symbol, Value value)
{
    CheckUnlocked(symbol);
    if (Contains(symbol))
        throw std::runtime_error(SymbolText("Symbol ", symbol, " is already in container"));
    m_symbols.push_back(symbol);
    m_values.push_back(std::move(value));
    return *this;
}

// Replaces in place, so the symbol keeps its position; an absent one is added at the end. The
// variant index is compared first because plain assignment would quietly switch the kind: a string
// set on a symbol that holds an int64_t throws and the old number stays.
CSymbolContainer& CSymbolContainer::Set(std::int32_t symbol, Value value)
{
    CheckUnlocked(symbol);
    const std::size_t position = Find(symbol);
    if (position == kAbsent)
        return Add(symbol, std::move(value));
    if (m_values[position].index() != value.index())
        throw std::runtime_error(SymbolText("Cannot set the symbol ", symbol,
                                            " because it exists but is not of same type as before"));
    m_values[position] = std::move(value);
    return *this;
}

// Takes element 0 of the first non-empty list in the order tested below, so a message with both
// val_int and val_string filled is stored as int64_t. If no list is filled, nothing is added and
// no error is raised. The two checks of Add are made here as well so that such an empty message is
// still refused for a locked container or a symbol already present.
CSymbolContainer& CSymbolContainer::AddSymbol(std::int32_t symbol, const MultiDataType& value)
{
    CheckUnlocked(symbol);
    if (Contains(symbol))
        throw std::runtime_error(SymbolText("Symbol ", symbol, " is already in container"));
    if (value.val_bool_size() > 0)
        return AddBool(symbol, value.val_bool(0));
    if (value.val_int_size() > 0)
        return AddInt64(symbol, value.val_int(0));
    if (value.val_double_size() > 0)
        return AddDouble(symbol, value.val_double(0));
    if (value.val_res_id_size() > 0)
        return AddResourceId(symbol, value.val_res_id(0));
    if (value.val_string_size() > 0)
        return AddString(symbol, value.val_string(0));
    if (value.val_time_date_size() > 0)
        return AddTime(symbol, value.val_time_date(0));
    if (value.val_uuid_size() > 0)
        return AddUuid(symbol, value.val_uuid(0));
    if (value.val_blob_size() > 0)
        return AddBlob(symbol, value.val_blob(0));
    return *this;
}

namespace
{

// Stops a message with an unset required field before its content is read; otherwise field
// defaults would be stored as if they had been sent.
void RequireInitialized(const google::protobuf::MessageLite& message, std::int32_t symbol)
{
    if (!message.IsInitialized())
        throw std::runtime_error(SymbolText("Symbol ", symbol, " value is not fully initialized"));
}

}  // namespace

CSymbolContainer& CSymbolContainer::AddTime(std::int32_t symbol, const UTCTime& value)
{
    RequireInitialized(value, symbol);
    return Add(symbol, TimePoint{UtcTimeToTimePoint(value)});
}

CSymbolContainer& CSymbolContainer::SetTime(std::int32_t symbol, const UTCTime& value)
{
    RequireInitialized(value, symbol);
    return Set(symbol, TimePoint{UtcTimeToTimePoint(value)});
}

CSymbolContainer& CSymbolContainer::AddCurrentTime(std::int32_t symbol)
{
    // The calendar fields taken from this hold whole seconds, so the fraction of the current
    // second is dropped.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    if (gmtime_r(&now, &parts) == nullptr)
        throw std::runtime_error("could not convert calendar time to UTC time");
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become year 2024, month 3.
    return Add(symbol, TimePoint{CalendarToTimePoint(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                                     parts.tm_hour, parts.tm_min, parts.tm_sec)});
}

CSymbolContainer& CSymbolContainer::AddUuid(std::int32_t symbol, const UuidMessage& value)
{
    RequireInitialized(value, symbol);
    return Add(symbol, ParseUuidText(value.uuid()));
}

// Removes and adds again, so unlike Set it may change the kind. The symbol moves to the end of the
// order, and a message without a value leaves it absent.
CSymbolContainer& CSymbolContainer::SetSymbol(std::int32_t symbol, const MultiDataType& value)
{
    // Must come before the removal, which ignores the lock; otherwise a locked container would
    // lose the old value before AddSymbol refused the new one.
    CheckUnlocked(symbol);
    RemoveSymbol(symbol);
    return AddSymbol(symbol, value);
}

// An absent symbol is not an error. The same position is erased from both vectors, and later
// entries move down by one.
void CSymbolContainer::RemoveSymbol(std::int32_t symbol)
{
    const std::size_t position = Find(symbol);
    if (position == kAbsent)
        return;
    m_symbols.erase(m_symbols.begin() + static_cast<std::ptrdiff_t>(position));
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position));
}

// Insertion order and lock state do not count. Another implementation of the interface compares
// unequal.
bool CSymbolContainer::IsEqual(const ISymbolContainer& other) const
{
    const auto* container = dynamic_cast<const CSymbolContainer*>(&other);
    if (container == nullptr || container->GetSize() != GetSize())
        return false;
    // Sorts pointers by symbol number, which avoids copying values. Numbers are unique within a
    // container, so equal contents line up position by position.
    const auto sorted = [](const CSymbolContainer& c)
    {
        std::vector<std::pair<std::int32_t, const Value*>> pairs;
        pairs.reserve(c.m_symbols.size());
        for (std::size_t i = 0; i < c.m_symbols.size(); ++i)
            pairs.emplace_back(c.m_symbols[i], &c.m_values[i]);
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return pairs;
    };
    const auto mine = sorted(*this);
    const auto theirs = sorted(*container);
    for (std::size_t i = 0; i < mine.size(); ++i)
    {
        // Variants of different kinds are unequal, so int64_t 1 differs from ResourceId 1. Doubles
        // follow the usual rule that NaN is not equal to itself.
        if (mine[i].first != theirs[i].first || !(*mine[i].second == *theirs[i].second))
            return false;
    }
    return true;
}

}  // namespace Brix::Common::Logs
