#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/dbquery/SQLDialect.h"
#include "database/dbquery/SqlText.h"

namespace Brix::Database::Common::DBQuery
{

/// The operator codes of restrictions; builders pass them as plain integers.
enum RestrictionType : std::int32_t
{
    RT_LIST = 0,  // IN list, NULL and NOT NULL tests
    RT_VALUE = 1,
    RT_COLUMN = 2,
    RT_EQUAL = 3,
    RT_NOT_EQUAL = 4,
    RT_GREATER = 5,
    RT_LESS = 6,
    RT_GREATER_EQUAL = 7,
    RT_LESS_EQUAL = 8,
    RT_AND = 9,
    RT_BIT_AND = 10,
    RT_OR = 11,
    RT_LIKE = 17,
};

/// A condition node of the query builder. Values never enter the SQL as
/// text: a value operand renders as a value fragment that a bind collector
/// later fills. Rendering leaves the node unchanged.
class CRestriction : public CRefCount
{
public:
    virtual CSqlText ToSQLString(const CSQLDialect& dialect) const = 0;
    /// Whether the node is a relational (3-8) or logical (9-11) operator.
    virtual bool HasOperator() const { return false; }

    std::int32_t GetType() const { return m_type; }
    const std::vector<CRefPtr<CRestriction>>& GetOperands() const { return m_operands; }

    /// Values, columns and LIKE nodes bare; every other node in parentheses.
    static CSqlText RenderOperand(const CRefPtr<CRestriction>& operand, const CSQLDialect& dialect);

protected:
    explicit CRestriction(std::int32_t type) : m_type(type) {}

    std::int32_t m_type;
    std::vector<CRefPtr<CRestriction>> m_operands;
};

/// A value to bind (type 1).
class CRestrictionValue : public CRestriction
{
public:
    explicit CRestrictionValue(const Brix::Common::Reports::CValue& value);
    CRestrictionValue(const Brix::Common::Reports::CValue& value, const BindType& bindType);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    /// The text form of the value (CValue::ToString).
    std::string ToString() const { return m_value.ToString(); }
    const Brix::Common::Reports::CValue& GetValue() const { return m_value; }
    const BindType& GetBindType() const { return m_bindType; }

private:
    Brix::Common::Reports::CValue m_value;
    BindType m_bindType;
};

/// Raw SQL of a report symbol's column (type 2), written unchanged.
class CRestrictionSymbol : public CRestriction
{
public:
    CRestrictionSymbol(std::int32_t symbol, std::string text);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    std::int32_t GetSymbol() const { return m_symbol; }

private:
    std::int32_t m_symbol;
    std::string m_text;
};

/// Raw SQL, normally a qualified column (type 2), written unchanged.
class CRestrictionProperty : public CRestriction
{
public:
    explicit CRestrictionProperty(std::string text);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    std::string m_text;
};

/// A comparison (types 3 to 8) of two operands.
class CRestrictionRelational : public CRestriction
{
public:
    CRestrictionRelational(const CRefPtr<CRestriction>& left, const CRefPtr<CRestriction>& right,
                           std::int32_t type);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    bool HasOperator() const override;
};

/// AND (9), bitwise AND (10) or OR (11) of its members in order.
class CRestrictionLogical : public CRestriction
{
public:
    explicit CRestrictionLogical(std::int32_t type);
    CRestrictionLogical(const CRefPtr<CRestriction>& first, const CRefPtr<CRestriction>& second,
                        std::int32_t type);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
    bool HasOperator() const override;

    CRestrictionLogical& Add(const CRefPtr<CRestriction>& member);
    /// Appends the logical only when it has a member, so that an empty
    /// sub-condition never renders as "()".
    CRestrictionLogical& AddIfNotEmpty(const CRefPtr<CRestrictionLogical>& member);
    std::size_t Size() const { return m_operands.size(); }
};

/// The tested operand IN (or NOT IN) a list of values.
class CRestrictionIn : public CRestriction
{
public:
    CRestrictionIn(const CRefPtr<CRestriction>& tested, const std::vector<CRefPtr<CRestriction>>& values,
                   bool negate);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;

private:
    bool m_negate;
};

/// The tested operand LIKE a pattern, with the dialect's ESCAPE clause.
class CRestrictionLike : public CRestriction
{
public:
    CRestrictionLike(const CRefPtr<CRestriction>& tested, const CRefPtr<CRestriction>& pattern);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
};

class CRestrictionIsNull : public CRestriction
{
public:
    explicit CRestrictionIsNull(const CRefPtr<CRestriction>& tested);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
};

class CRestrictionIsNotNull : public CRestriction
{
public:
    explicit CRestrictionIsNotNull(const CRefPtr<CRestriction>& tested);

    CSqlText ToSQLString(const CSQLDialect& dialect) const override;
};

}  // namespace Brix::Database::Common::DBQuery
