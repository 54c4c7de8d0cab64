#pragma once

#include <string>
#include <vector>

#include "database/dbquery/DataType.h"
#include "database/dbquery/RefCount.h"
#include "database/dbquery/Value.h"

namespace Brix::Database::Common::DBQuery
{

/// The value that a value fragment carries: a copy of a restriction's report
/// value and its bind type, made by each rendering of the value operand and
/// shared by every copy of the fragments that hold it.
class CRestrictionValueWrapper : public CRefCount
{
public:
    CRestrictionValueWrapper(const Brix::Common::Reports::CValue& value, const BindType& bindType)
        : m_value(value), m_bindType(bindType)
    {
    }

    const Brix::Common::Reports::CValue& GetValue() const { return m_value; }
    const BindType& GetBindType() const { return m_bindType; }

private:
    Brix::Common::Reports::CValue m_value;
    BindType m_bindType;
};

/// One piece of an SQL text: SQL written unchanged, or a value whose text
/// (empty until a bind collector fills it) stands for a bound value.
struct SqlFragment
{
    explicit SqlFragment(std::string sql) : text(std::move(sql)) {}
    explicit SqlFragment(const CRefPtr<CRestrictionValueWrapper>& wrapper) : isValue(true), value(wrapper) {}

    std::string text;
    bool isValue = false;
    CRefPtr<CRestrictionValueWrapper> value;
};

/// The result of rendering a node: an ordered sequence of fragments. Copies
/// copy the texts and share the values. Append operations answer the text
/// itself so that calls chain.
class CSqlText
{
public:
    CSqlText() = default;
    /// One text fragment; no fragment at all for an empty text.
    explicit CSqlText(const std::string& text);
    explicit CSqlText(const SqlFragment& fragment);

    CSqlText& AppendText(const char* text);
    CSqlText& AppendString(const std::string& text);
    CSqlText& AppendChar(char c);
    CSqlText& AppendSql(const CSqlText& other);

    /// True when the text holds no fragment (a text of empty fragments is not empty).
    bool IsEmpty() const { return m_fragments.empty(); }
    /// The texts of all fragments joined in order; unbound values add nothing.
    std::string ToString() const;

    const std::vector<SqlFragment>& Fragments() const { return m_fragments; }
    std::vector<SqlFragment>& Fragments() { return m_fragments; }

private:
    std::vector<SqlFragment> m_fragments;
};

}  // namespace Brix::Database::Common::DBQuery
