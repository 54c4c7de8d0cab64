/*
 * Replaces the value fragments of a rendered SQL text with parameter names or literals. BindValues
 * walks the fragments, Bind makes the next name, and the virtual AddParameter decides what is
 * written and whether the value is recorded. The counter belongs to the collector, so several
 * texts bound through one collector get distinct names.
 */
#include "database/dbquery/SQLBindArgs.h"

namespace Brix::Database::Common::DBQuery
{

SQLBindArgs::SQLBindArgs(std::string prefix) : m_prefix(std::move(prefix)) {}

SQLBindArgs::~SQLBindArgs() = default;

void SQLBindArgs::BindValues(CSqlText& text)
{
    for (auto& fragment : text.Fragments())
    {
        // Plain SQL fragments keep their text. The flag is not cleared after binding, so a second
        // pass finds the same values again.
        if (!fragment.isValue)
            continue;
        const CRefPtr<CRestrictionValue> value(
            new CRestrictionValue(fragment.value->GetValue(), fragment.value->GetBindType()));
        fragment.text = Bind(value);
    }
}

std::string SQLBindArgs::Bind(const CRefPtr<CRestrictionValue>& value)
{
    // Raised before use, so prefix "p" gives "p1", then "p2".
    ++m_counter;
    return AddParameter(m_prefix + std::to_string(m_counter), value);
}

void SQLBindArgs::Record(const std::string& name, const CRefPtr<CRestrictionValue>& value)
{
    m_parameters.emplace_back(name, value);
}

OtlSQLBindArgs::OtlSQLBindArgs(bool declareTypes, std::string prefix)
    : SQLBindArgs(std::move(prefix)), m_declareTypes(declareTypes)
{
}

std::string OtlSQLBindArgs::Declaration(const BindType& bindType)
{
    switch (bindType.type)
    {
        case DataType::VARCHAR:
            // Without a known length no declaration is written, and the variable stays a bare
            // ":p1".
            return bindType.hasLength ? "<char[" + std::to_string(bindType.length) + "]>" : std::string();
        case DataType::BINARY:
            return bindType.hasLength ? "<raw[" + std::to_string(bindType.length) + "]>" : std::string();
        case DataType::INT16:
            return "<short>";
        case DataType::INT32:
            return "<int>";
        case DataType::INT64:
            return "<bigint>";
        case DataType::TIMESTAMP:
            return "<timestamp>";
        case DataType::DOUBLE:
            return "<double>";
        default:
            return {};
    }
}

std::string OtlSQLBindArgs::AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value)
{
    Record(name, value);
    // With prefix "p", a first INT32 value gives ":p1<int>" when types are declared and ":p1"
    // otherwise.
    std::string text = ":" + name;
    if (m_declareTypes)
        text += Declaration(value->GetBindType());
    return text;
}

PGSQLBindArgs::PGSQLBindArgs(std::string prefix) : SQLBindArgs(std::move(prefix)) {}

std::string PGSQLBindArgs::AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value)
{
    Record(name, value);
    // With an empty prefix, "$n" refers to the entry at index n - 1 of GetParameters.
    return "$" + name;
}

// Only a reference to the dialect is kept, so the dialect must outlive this collector.
ValueSQLBindArgs::ValueSQLBindArgs(const CSQLDialect& dialect, std::string prefix)
    : SQLBindArgs(std::move(prefix)), m_dialect(dialect)
{
}

std::string ValueSQLBindArgs::AddParameter(const std::string&, const CRefPtr<CRestrictionValue>& value)
{
    switch (value->GetBindType().type)
    {
        case DataType::VARCHAR:
        case DataType::TIMESTAMP:
            return m_dialect.GetStringLiteral(value->ToString());
        case DataType::BINARY:
        {
            static const char digits[] = "0123456789abcdef";
            const std::string bytes = value->ToString();
            std::string literal = "0x";
            // The high four bits come first: byte 0x2f gives '2', then 'f'. Reading bytes as
            // unsigned keeps the index within 0 to 15; a negative char would shift to a negative
            // index.
            for (const unsigned char byte : bytes)
            {
                literal += digits[byte >> 4];
                literal += digits[byte & 0x0f];
            }
            return literal;
        }
        default:
            return value->ToString();
    }
}

}  // namespace Brix::Database::Common::DBQuery
