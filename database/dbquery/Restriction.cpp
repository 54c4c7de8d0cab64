/*
 * Renders trees of condition nodes to SQL text. A node's ToSQLString passes its operands to
 * RenderOperand, which calls their ToSQLString in turn, down to leaves that give raw column text
 * or a value fragment. The type code set at construction picks the operator and decides whether a
 * parent puts the node in parentheses. Constructors check neither type codes nor operands, so a
 * wrong code or a null operand shows up as a logic_error during rendering.
 */
#include "database/dbquery/Restriction.h"

#include <stdexcept>

namespace Brix::Database::Common::DBQuery
{

namespace
{
// The spaces around each operator are part of the string, so callers add none. A null result means
// the code is not a comparison: HasOperator turns it into false, ToSQLString into an exception.
const char* RelationalOperator(std::int32_t type)
{
    switch (type)
    {
        case RT_EQUAL:
            return " = ";
        case RT_NOT_EQUAL:
            return " <> ";
        case RT_GREATER:
            return " > ";
        case RT_LESS:
            return " < ";
        case RT_GREATER_EQUAL:
            return " >= ";
        case RT_LESS_EQUAL:
            return " <= ";
        default:
            return nullptr;
    }
}

const char* LogicalOperator(std::int32_t type)
{
    switch (type)
    {
        case RT_AND:
            return " AND ";
        case RT_BIT_AND:
            return " & ";
        case RT_OR:
            return " OR ";
        default:
            return nullptr;
    }
}
}  // namespace

// Parentheses keep the tree's grouping whatever the precedence of SQL operators. An OR of b = c
// and d = e under an AND becomes "((b = c) OR (d = e))". IN and NULL tests carry RT_LIST, so they
// are wrapped too.
CSqlText CRestriction::RenderOperand(const CRefPtr<CRestriction>& operand, const CSQLDialect& dialect)
{
    if (!operand)
        throw std::logic_error("CRestriction::RenderOperand(): node is NULL");
    const std::int32_t type = operand->GetType();
    if (type == RT_VALUE || type == RT_COLUMN || type == RT_LIKE)
        return operand->ToSQLString(dialect);
    CSqlText text;
    text.AppendChar('(').AppendSql(operand->ToSQLString(dialect)).AppendChar(')');
    return text;
}

// The bind type stays default constructed here; the collectors in SQLBindArgs read it later to
// choose a declaration or a literal form.
CRestrictionValue::CRestrictionValue(const Brix::Common::Reports::CValue& value)
    : CRestriction(RT_VALUE), m_value(value)
{
}

CRestrictionValue::CRestrictionValue(const Brix::Common::Reports::CValue& value, const BindType& bindType)
    : CRestriction(RT_VALUE), m_value(value), m_bindType(bindType)
{
}

CSqlText CRestrictionValue::ToSQLString(const CSQLDialect&) const
{
    // Each rendering creates its own wrapper, so two texts rendered from one node do not share it.
    return CSqlText(
        SqlFragment(CRefPtr<CRestrictionValueWrapper>(new CRestrictionValueWrapper(m_value, m_bindType))));
}

// RT_COLUMN makes RenderOperand write the text bare, so text that contains an operator must bring
// its own parentheses. The symbol number plays no part in rendering.
CRestrictionSymbol::CRestrictionSymbol(std::int32_t symbol, std::string text)
    : CRestriction(RT_COLUMN), m_symbol(symbol), m_text(std::move(text))
{
}

CSqlText CRestrictionSymbol::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    return text.AppendString(m_text);
}

CRestrictionProperty::CRestrictionProperty(std::string text)
    : CRestriction(RT_COLUMN), m_text(std::move(text))
{
}

CSqlText CRestrictionProperty::ToSQLString(const CSQLDialect&) const
{
    CSqlText text;
    return text.AppendString(m_text);
}

CRestrictionRelational::CRestrictionRelational(const CRefPtr<CRestriction>& left,
                                               const CRefPtr<CRestriction>& right, std::int32_t type)
    : CRestriction(type)
{
    // Both slots are filled even when a reference is null, so rendering can index 0 and 1 without
    // a size check.
    m_operands = {left, right};
}

bool CRestrictionRelational::HasOperator() const
{
    return RelationalOperator(m_type) != nullptr;
}

// Type 7 over column T.A and a value gives "T.A >= " followed by the value's fragment.
CSqlText CRestrictionRelational::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text = RenderOperand(m_operands[0], dialect);
    const char* op = RelationalOperator(m_type);
    if (!op)
        throw std::logic_error("Unsupported Relational operator.");
    text.AppendText(op).AppendSql(RenderOperand(m_operands[1], dialect));
    return text;
}

CRestrictionLogical::CRestrictionLogical(std::int32_t type) : CRestriction(type) {}

CRestrictionLogical::CRestrictionLogical(const CRefPtr<CRestriction>& first,
                                         const CRefPtr<CRestriction>& second, std::int32_t type)
    : CRestriction(type)
{
    m_operands = {first, second};
}

bool CRestrictionLogical::HasOperator() const
{
    return LogicalOperator(m_type) != nullptr;
}

CRestrictionLogical& CRestrictionLogical::Add(const CRefPtr<CRestriction>& member)
{
    m_operands.push_back(member);
    return *this;
}

// The size is tested at the time of the call, so fill the sub-condition first: members added to it
// afterwards do not bring it in. The member must not be null, because it is dereferenced here,
// while Add stores a null and leaves the failure to rendering.
CRestrictionLogical& CRestrictionLogical::AddIfNotEmpty(const CRefPtr<CRestrictionLogical>& member)
{
    if (member->Size() > 0)
        m_operands.emplace_back(member);
    return *this;
}

CSqlText CRestrictionLogical::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text;
    for (std::size_t i = 0; i < m_operands.size(); ++i)
    {
        // The operator goes only between members. No members give an empty text, one member gives
        // just its operand, and three under RT_AND give "(a = b) AND (c = d) AND (e = f)".
        if (i > 0)
        {
            const char* op = LogicalOperator(m_type);
            if (!op)
                throw std::logic_error("Unsupported Logical operator.");
            text.AppendText(op);
        }
        text.AppendSql(RenderOperand(m_operands[i], dialect));
    }
    return text;
}

CRestrictionIn::CRestrictionIn(const CRefPtr<CRestriction>& tested,
                               const std::vector<CRefPtr<CRestriction>>& values, bool negate)
    : CRestriction(RT_LIST), m_negate(negate)
{
    // Slot 0 holds the tested operand and the values follow from slot 1; rendering relies on this
    // layout.
    m_operands.push_back(tested);
    m_operands.insert(m_operands.end(), values.begin(), values.end());
}

CSqlText CRestrictionIn::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text = RenderOperand(m_operands[0], dialect);
    text.AppendText(m_negate ? " NOT IN (" : " IN (");
    for (std::size_t i = 1; i < m_operands.size(); ++i)
    {
        // Index 1 is the first value, so commas start at index 2: two values give "T.A IN
        // (v1,v2)", with a value fragment in place of each v.
        if (i > 1)
            text.AppendChar(',');
        text.AppendSql(RenderOperand(m_operands[i], dialect));
    }
    text.AppendChar(')');
    return text;
}

CRestrictionLike::CRestrictionLike(const CRefPtr<CRestriction>& tested, const CRefPtr<CRestriction>& pattern)
    : CRestriction(RT_LIKE)
{
    m_operands = {tested, pattern};
}

CSqlText CRestrictionLike::ToSQLString(const CSQLDialect& dialect) const
{
    CSqlText text = RenderOperand(m_operands[0], dialect);
    text.AppendText(" LIKE ").AppendSql(RenderOperand(m_operands[1], dialect));
    // A dialect without an escape sign gets no ESCAPE clause; with "!" the text ends in " ESCAPE
    // '!'". The pattern is not escaped here, so whoever builds it must use the same sign.
    const std::string escape = dialect.GetLikeEscape();
    if (!escape.empty())
        text.AppendText(" ESCAPE '").AppendString(escape).AppendChar('\'');
    return text;
}

CRestrictionIsNull::CRestrictionIsNull(const CRefPtr<CRestriction>& tested) : CRestriction(RT_LIST)
{
    m_operands = {tested};
}

CSqlText CRestrictionIsNull::ToSQLString(const CSQLDialect& dialect) const
{
    return RenderOperand(m_operands[0], dialect).AppendText(" IS NULL");
}

CRestrictionIsNotNull::CRestrictionIsNotNull(const CRefPtr<CRestriction>& tested) : CRestriction(RT_LIST)
{
    m_operands = {tested};
}

// Under a logical parent this appears as "(T.A IS NOT NULL)", since its type is RT_LIST.
CSqlText CRestrictionIsNotNull::ToSQLString(const CSQLDialect& dialect) const
{
    return RenderOperand(m_operands[0], dialect).AppendText(" IS NOT NULL");
}

}  // namespace Brix::Database::Common::DBQuery
