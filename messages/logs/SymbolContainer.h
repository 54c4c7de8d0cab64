#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace Brix::Common::Logs
{

/// A calendar time in UTC, to the second.
struct SymbolUtcTime
{
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;

    bool operator==(const SymbolUtcTime&) const = default;
};

/// A UUID value of a symbol, kept in its lowercase hyphenated text form.
struct SymbolUuid
{
    std::string text;

    bool operator==(const SymbolUuid&) const = default;
};

/// Something that can be frozen: after Lock every change fails.
class ILockable
{
public:
    virtual ~ILockable() = default;

    virtual void Lock() = 0;
    virtual bool IsLocked() const = 0;
};

/// One log record: symbol identifier to value. A symbol keeps the kind of
/// its first value; texts are cut to their database column's length.
class CSymbolContainer : public ILockable
{
public:
    using SymbolId = std::int64_t;
    using Value = std::variant<std::int32_t, std::int64_t, std::string, SymbolUuid, SymbolUtcTime>;

    void Lock() override { m_locked = true; }
    bool IsLocked() const override { return m_locked; }

    void SetInt32(SymbolId symbol, std::int32_t value);
    void SetInt64(SymbolId symbol, std::int64_t value);
    /// Refuses a text that is not a UUID.
    void SetUuid(SymbolId symbol, const std::string& uuidText);
    void SetUuid(SymbolId symbol, const std::array<std::uint8_t, 16>& uuidBytes);
    void SetText(SymbolId symbol, const std::string& text);
    void SetTime(SymbolId symbol, const SymbolUtcTime& time);
    /// The current UTC time, to the second.
    void SetCurrentTime(SymbolId symbol);

    bool HasSymbol(SymbolId symbol) const { return m_values.count(symbol) != 0; }
    /// The value of a symbol; throws std::out_of_range when it is absent.
    const Value& GetValue(SymbolId symbol) const { return m_values.at(symbol); }
    const std::map<SymbolId, Value>& GetValues() const { return m_values; }

    /// Equal when both hold the same symbols with equal values.
    bool operator==(const CSymbolContainer& other) const { return m_values == other.m_values; }

    /// The length of a symbol's text column, 0 when unlimited or unknown.
    static std::size_t GetColumnLength(SymbolId symbol);

private:
    void Set(SymbolId symbol, Value value);

    std::map<SymbolId, Value> m_values;
    bool m_locked = false;
};

/// Normalises a UUID text to lowercase; throws std::invalid_argument when it
/// is not 36 characters of the hyphenated form.
std::string NormaliseUuidText(const std::string& text);

}  // namespace Brix::Common::Logs
