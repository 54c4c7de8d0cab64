#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/logs/Tags.h"

namespace Brix::Common::Logs
{

/// The value kind of a column; selects the MultiDataType list of its value.
enum SymbolDataType : std::int32_t
{
    Bool = 0,
    Int = 1,
    Double = 2,
    ResId = 3,
    String = 4,
    TimeDate = 5,
    Uuid = 6,
    Blob = 7,
};

/// One column record of a log type, as the log-type builders fill it.
struct SymbolDescriptorArgs
{
    std::string name;
    std::int32_t deltaSymbol = -1;
    std::string deltaText;
    std::vector<std::int32_t> deltaAliases;
    std::int32_t eventSymbol = -1;
    std::string eventText;
    std::vector<std::int32_t> eventAliases;
    SymbolDataType dataType = SymbolDataType::Int;
    CTags tags;
    std::string otlType;
};
using SymbolDescriptorInit = SymbolDescriptorArgs;

/// One column of a log type: its numbers on the delta and the event side
/// (-1 where absent), name, value kind, tags and database column type.
/// Immutable once made.
class CSymbolDescriptor
{
public:
    CSymbolDescriptor(std::string name, std::int32_t deltaSymbol, const std::string& deltaText,
                      std::int32_t eventSymbol, const std::string& eventText, SymbolDataType dataType,
                      CTags tags, std::string otlType);

    std::int32_t GetDeltaSymbolType() const { return m_deltaSymbol; }
    std::int32_t GetEventSymbolType() const { return m_eventSymbol; }
    SymbolDataType GetDataType() const { return m_dataType; }
    const std::string& GetOtlType() const { return m_otlType; }
    std::uint64_t GetOtlLength() const { return m_otlLength; }
    const std::string& GetSymbolOriginalName() const { return m_name; }
    const CTags& GetTags() const { return m_tags; }

    /// The number between the first "[" and the first "]", 0 when either is
    /// missing or the text between is no number.
    static std::uint64_t ParseOtlLength(const std::string& otlType);

private:
    std::int32_t m_deltaSymbol;
    std::int32_t m_eventSymbol;
    std::string m_name;
    CTags m_tags;
    SymbolDataType m_dataType;
    std::string m_otlType;
    std::uint64_t m_otlLength;
};

}  // namespace Brix::Common::Logs
