/*
 * Makes repeatable test logs: from a log type and a small record number it derives a value for
 * each symbol the scan reads, and the SQL literal that a stored row should match. Values and
 * ValueLiteral are two halves of one rule and must change together, branch by branch, or
 * comparisons with the database fail. The log type registry decides which symbols count and what
 * data type each has. MakeLogItem joins the values with metadata and identifier lookups into one
 * item.
 */
#include "database/etl/testing/LogValues.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "database/etl/operators/LogTypeIdentifierColumns.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Testing
{

namespace Logs = Brix::Common::Logs;
namespace ETL = Brix::Database::Common::DAL::OdbcOtl::Server::ETL;
namespace ETLUtils = Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils;

namespace
{

// The number appears in hexadecimal in the last group, so 26 ends in 00000000001a. The buffer
// holds 36 characters and the closing zero.
std::string UuidText(int number)
{
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012x", static_cast<unsigned>(number));
    return text;
}

// The column's name and the number, cut to the column's declared length.
std::string StringValue(const Logs::CSymbolDescriptor& symbol, int number)
{
    std::string text = symbol.GetSymbolOriginalName() + " " + std::to_string(number);
    const auto length = symbol.GetOtlLength();
    if (length > 0 && text.size() > length)
        text = text.substr(text.size() - length);
    return text;
}

bool IsDelta(std::int32_t logType)
{
    return Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetTypeSymbols().IsDeltaSymbolType(logType);
}

// Symbols with this tag are not read by the proto scan.
constexpr std::int32_t kUnscannedTag = 14;

// The symbols that the proto scan reads from a log of the log type (the
// ones with the unscanned tag excepted).
const Logs::SymbolDescriptorList& ScannedSymbols(std::int32_t logType)
{
    const auto& descriptor = Logs::GetLogTypeRegistry().GetLogDescriptor(logType);
    return IsDelta(logType) ? descriptor->GetDeltaSymbols() : descriptor->GetEventSymbols();
}

// Must choose between delta and event the same way as ScannedSymbols. A negative id marks a symbol
// that the callers leave out.
std::int32_t SymbolId(std::int32_t logType, const Logs::CSymbolDescriptor& symbol)
{
    return IsDelta(logType) ? symbol.GetDeltaSymbolType() : symbol.GetEventSymbolType();
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The symbol of the log type that the proto scan reads as the column.
const Logs::CSymbolDescriptor& FindScanned(std::int32_t logType, const std::string& column)
{
    // The first match wins. The three conditions are the same as in IsScanned and have to stay so,
    // since that function tells a caller whether this one will throw.
    for (const auto& symbol : ScannedSymbols(logType))
        if (Lower(symbol->GetSymbolOriginalName()) == Lower(column) && SymbolId(logType, *symbol) >= 0 &&
            !symbol->GetTags().HasTag(kUnscannedTag))
            return *symbol;
    throw std::logic_error("log type " + std::to_string(logType) + " has no scanned column " + column);
}

// Keeps the day valid: 30 becomes 28 and 0 becomes 1. Numbers outside 1 to 28 thus share a day
// with the nearest limit.
int DayOf(int number)
{
    return std::clamp(number, 1, 28);
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    // Doubles quotes and backslashes, as MySQL by default reads a backslash in a literal as an
    // escape: it's becomes 'it''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

bool IsScanned(std::int32_t logType, const std::string& column)
{
    for (const auto& symbol : ScannedSymbols(logType))
        if (Lower(symbol->GetSymbolOriginalName()) == Lower(column) && SymbolId(logType, *symbol) >= 0 &&
            !symbol->GetTags().HasTag(kUnscannedTag))
            return true;
    return false;
}

std::string ValueLiteral(std::int32_t logType, const std::string& column, int number)
{
    const auto& symbol = FindScanned(logType, column);
    // For number 3 the branches give 1, 1003, 3.5 and 2003 for Bool, Int, Double and ResId. A Bool
    // only tells odd from even, so records 1 and 3 agree in it.
    switch (symbol.GetDataType())
    {
        case Logs::SymbolDataType::Bool:
            return number % 2 == 1 ? "1" : "0";
        case Logs::SymbolDataType::Int:
            return std::to_string(1000 + number);
        case Logs::SymbolDataType::Double:
            return std::to_string(number) + ".5";
        case Logs::SymbolDataType::ResId:
            return std::to_string(2000 + number);
        case Logs::SymbolDataType::String:
            return Quoted(StringValue(symbol, number));
        case Logs::SymbolDataType::TimeDate:
        {
            char text[32];
            // The quotes are part of the format, so the text does not go through Quoted.
            std::snprintf(text, sizeof text, "'2026-05-%02d 10:20:30'", DayOf(number));
            return text;
        }
        case Logs::SymbolDataType::Uuid:
        {
            std::string hex = UuidText(number);
            // UNHEX accepts hexadecimal digits only; without the hyphens the 32 digits give the 16
            // bytes of the uuid.
            hex.erase(std::remove(hex.begin(), hex.end(), '-'), hex.end());
            return "UNHEX('" + hex + "')";
        }
        case Logs::SymbolDataType::Blob:
            return Quoted("blob " + std::to_string(number));
        default:
            // Throws so that a data type without a rule here is noticed at once, as in Values.
            throw std::logic_error("no test value for symbol " + symbol.GetSymbolOriginalName());
    }
}

std::int32_t ScannedSymbol(std::int32_t logType, const std::string& column)
{
    return SymbolId(logType, FindScanned(logType, column));
}

std::shared_ptr<Logs::ISymbolContainer> Values(std::int32_t logType, int number)
{
    auto values = std::make_shared<Logs::CSymbolContainer>();
    // Symbols with the unscanned tag get a value here too, although FindScanned passes over them.
    for (const auto& symbol : ScannedSymbols(logType))
    {
        const std::int32_t id = SymbolId(logType, *symbol);
        if (id < 0)
            continue;
        switch (symbol->GetDataType())
        {
            case Logs::SymbolDataType::Bool:
                values->AddBool(id, number % 2 == 1);
                break;
            case Logs::SymbolDataType::Int:
                // Integers start at 1000, resource ids at 2000 and identifier lookups at 500. For
                // numbers 1 to 28 these ranges do not overlap, so a value that lands in the wrong
                // kind of column shows.
                values->AddInt64(id, 1000 + number);
                break;
            case Logs::SymbolDataType::Double:
                // Equals the literal's number followed by ".5" for numbers from 0 up.
                values->AddDouble(id, number + 0.5);
                break;
            case Logs::SymbolDataType::ResId:
                values->AddResourceId(id, 2000 + number);
                break;
            case Logs::SymbolDataType::String:
                values->AddString(id, StringValue(*symbol, number));
                break;
            case Logs::SymbolDataType::TimeDate:
            {
                // These fields have to match the time literal in ValueLiteral to the second.
                Logs::ISymbolContainer::UTCTime time;
                time.set_year(2026);
                time.set_month(5);
                time.set_day(DayOf(number));
                time.set_hour(10);
                time.set_minute(20);
                time.set_second(30);
                values->AddTime(id, time);
                break;
            }
            case Logs::SymbolDataType::Uuid:
                // The container takes the uuid as hyphenated text, while the literal compares its
                // bytes.
                values->AddUuid(id, UuidText(number));
                break;
            case Logs::SymbolDataType::Blob:
                values->AddBlob(id, "blob " + std::to_string(number));
                break;
            default:
                throw std::logic_error("no test value for symbol " + symbol->GetSymbolOriginalName());
        }
    }
    return values;
}

ETLUtils::IdLookups IdLookupsFor(std::int32_t logType, int number)
{
    ETLUtils::IdLookups lookups;
    // Identifier columns of one log all get the same id, for number 3 the id 503.
    for (const auto& column : ETL::IdentifierColumnsOf(logType))
        lookups[column.name] = 500 + number;
    return lookups;
}

// One number drives both the values and the lookups, so an expected row can be worked out from the
// log type and that number alone.
ETLUtils::CETLInternalLogItem MakeLogItem(std::int32_t logType, int number, std::int64_t sequenceNumber,
                                          std::int64_t keyFrameNumber, std::int32_t sourceId)
{
    return ETLUtils::CETLInternalLogItem(
        std::make_shared<Logs::CMetadata>(logType, sequenceNumber, keyFrameNumber), Values(logType, number),
        IdLookupsFor(logType, number), sourceId);
}

}  // namespace Brix::Testing
