/*
 * Decides whether a record's values satisfy a tree of conditions. EvaluateFilter descends through
 * EvaluateChildren at a node without simple filters; at a node with them it gets one set of
 * positions per filter and intersects or unites the sets. Such a set comes from CSingleFilter,
 * which picks the values to walk and the test to run by the first operand list that is filled.
 * Positions matter only within one node, because a child hands its parent just a bool. Refusals
 * travel up as exceptions.
 */
#include "pki/filter/CompositeFilterEvaluator.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio/ip/address.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/regex.hpp>

#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/request/UtcTimePoint.h"

namespace Brix::Common::Library
{

namespace
{

using DataDefinition::Common::MultiDataType;
using DataDefinition::Common::UTCTime;
using DataDefinition::Filter::CompositeFilter;
using DataDefinition::Filter::Filter;
using Op = DataDefinition::Filter::FilterDefinition;
using Positions = CCompositeFilterEvaluator::Positions;

constexpr const char* kPrefix = "CCompositeFilterEvaluator: EvaluateFilter: ";

// Being noreturn, it can end a value-returning function or a switch default without a return
// statement after it.
[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(kPrefix + text);
}

[[noreturn]] void FailOperator(const char* kind)
{
    Fail(std::string("Filter operator does not correspond to filter ") + kind + " data.");
}

// A test's answer; nullopt when the position is taken neither by the test nor
// by its inversion.
using Answer = std::optional<bool>;

// Serves any type with the six comparison operators. Another operator throws, but only once there
// is a value to test: Walk never calls the test for an empty list.
template <typename T>
Answer CompareOrdered(int op, const T& value, const T& operand, const char* kind)
{
    switch (op)
    {
        case Op::OP_EQUAL:
            return value == operand;
        case Op::OP_NOT_EQUAL:
            return value != operand;
        case Op::OP_GREATER:
            return value > operand;
        case Op::OP_GREATER_OR_EQUAL:
            return value >= operand;
        case Op::OP_LESS:
            return value < operand;
        case Op::OP_LESS_OR_EQUAL:
            return value <= operand;
        default:
            FailOperator(kind);
    }
}

std::wstring Lowered(const std::string& text)
{
    auto wide = Utf8ToWideLenient(text);
    // The facet comes from the global locale at the time of the call. Characters are lowered one
    // for one, so the length stays the same.
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    for (auto& c : wide)
        c = ctype.tolower(c);
    return wide;
}

// A wildcard mask as a regular expression: the metacharacters . [ { ( ) \ + |
// ^ $ escaped, "*" as ".*", "?" as ".".
bool MatchesMask(const std::wstring& value, const std::wstring& mask)
{
    static const boost::wregex kMetacharacters(L"([\\.\\[\\{\\(\\)\\\\\\+\\|\\^\\$])|(\\*)|(\\?)");
    // The format_all flag enables the (?1...) conditionals, which write a different replacement
    // for each group that matched. The mask "a.b*" becomes "a\.b.*".
    const auto expression = boost::regex_replace(mask, kMetacharacters, L"(?1\\\\$&)(?2.*)(?3.)",
                                                 boost::match_default | boost::format_all);
    // The whole value must match, so a mask without "*" at its ends does not find text in the
    // middle. Letter case counts here, unlike in the substring, prefix and postfix tests.
    return boost::regex_match(value, boost::wregex(expression));
}

// IPv4 addresses sort below IPv6 ones; IPv4 by number, IPv6 by bytes, then by
// scope id.
std::optional<std::pair<int, std::pair<std::array<unsigned char, 16>, unsigned long>>> IpKey(
    const std::string& text)
{
    // With an error code, make_address reports text that is no address instead of throwing, and
    // the caller gets an empty result.
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(text, error);
    if (error)
        return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    if (address.is_v4())
    {
        const auto number = address.to_v4().to_uint();
        for (int i = 0; i < 4; ++i)
            bytes[12 + i] = static_cast<unsigned char>(number >> (24 - 8 * i));
        return std::make_pair(0, std::make_pair(bytes, 0ul));
    }
    const auto v6 = address.to_v6();
    const auto raw = v6.to_bytes();
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return std::make_pair(1, std::make_pair(bytes, static_cast<unsigned long>(v6.scope_id())));
}

// The operand must hold at least one string, as Evaluate checks before walking. The list operators
// look at all operand strings, the others at the first.
Answer TestString(int op, const std::string& value, const MultiDataType& operand)
{
    const auto& first = operand.val_string(0);
    switch (op)
    {
        case Op::OP_EQUAL:
            return Lowered(value) == Lowered(first);
        case Op::OP_NOT_EQUAL:
            return Lowered(value) != Lowered(first);
        case Op::OP_GREATER:
        case Op::OP_GREATER_OR_EQUAL:
        case Op::OP_LESS:
        case Op::OP_LESS_OR_EQUAL:
        {
            // Ordering is defined for IP addresses only. If either side is not an address there is
            // no answer, so a negated filter does not take the position either.
            const auto left = IpKey(value);
            const auto right = IpKey(first);
            if (!left || !right)
                return std::nullopt;
            return CompareOrdered(op, *left, *right, "string");
        }
        case Op::OP_HAS_SUBSTRING:
            return Lowered(value).find(Lowered(first)) != std::wstring::npos;
        case Op::OP_HAS_PREFIX:
            return Lowered(value).starts_with(Lowered(first));
        case Op::OP_HAS_POSTFIX:
            return Lowered(value).ends_with(Lowered(first));
        case Op::OP_HAS_MASK:
            return MatchesMask(Utf8ToWideLenient(value), Utf8ToWideLenient(first));
        case Op::OP_REGEX:
            // The expression must match the whole value: "b" does not match "abc". It is compiled
            // again for every value tested.
            return boost::regex_match(Utf8ToWideLenient(value), boost::wregex(Utf8ToWideLenient(first)));
        case Op::OP_IN_EXACT:
            // Compares the stored strings directly, so letter case counts, although OP_EQUAL
            // ignores it.
            return std::find(operand.val_string().begin(), operand.val_string().end(), value) !=
                   operand.val_string().end();
        case Op::OP_IN_STRING_MASK:
        {
            const auto wide = Utf8ToWideLenient(value);
            return std::any_of(operand.val_string().begin(), operand.val_string().end(),
                               [&](const std::string& mask)
                               { return MatchesMask(wide, Utf8ToWideLenient(mask)); });
        }
        default:
            FailOperator("string");
    }
}

// Whole seconds from a time point to now, positive for past times.
std::int64_t AgeInSeconds(const UTCTime& time)
{
    const auto now = boost::posix_time::microsec_clock::universal_time();
    // The fraction is dropped, so an age of 59.9 seconds counts as 59. A future time gives a
    // negative age or 0.
    return (now - Request::ToPointInTime(time)).total_seconds();
}

// Applies one simple filter to one symbol's values. It keeps references to the operand and the
// values, so both must outlive it.
class CSingleFilter
{
public:
    CSingleFilter(const Filter& filter, const MultiDataType& operand, const MultiDataType& values)
        : m_op(filter.used_operator()),
          m_inverted(filter.has_negation_operand()),
          m_operand(operand),
          m_values(values)
    {
    }

    Positions Evaluate()
    {
        const auto& o = m_operand;
        // The first filled operand list in this order decides the kind, and later lists are
        // ignored: an operand with an integer and a string is treated as an integer. Values of
        // another kind are not walked, except times under an integer operand.
        if (o.val_bool_size() > 0)
            Walk(m_values.val_bool(),
                 [&](bool v) -> Answer
                 {
                     if (m_op == Op::OP_EQUAL)
                         return v == o.val_bool(0);
                     if (m_op == Op::OP_NOT_EQUAL)
                         return v != o.val_bool(0);
                     FailOperator("bool");
                 });
        else if (o.val_int_size() > 0)
            EvaluateInt();
        else if (o.val_double_size() > 0)
            Walk(m_values.val_double(),
                 [&](double v) -> Answer
                 {
                     // Only the two strict comparisons are accepted for doubles; equality is
                     // refused.
                     if (m_op == Op::OP_GREATER)
                         return v > o.val_double(0);
                     if (m_op == Op::OP_LESS)
                         return v < o.val_double(0);
                     FailOperator("double");
                 });
        else if (o.val_res_id_size() > 0)
            Walk(m_values.val_res_id(),
                 [&](std::int64_t v) -> Answer
                 {
                     if (m_op == Op::OP_EQUAL)
                         return v == o.val_res_id(0);
                     if (m_op == Op::OP_NOT_EQUAL)
                         return v != o.val_res_id(0);
                     // Here the whole operand list counts, while the two tests above use its first
                     // entry.
                     if (m_op == Op::OP_IN_EXACT)
                         return std::find(o.val_res_id().begin(), o.val_res_id().end(), v) !=
                                o.val_res_id().end();
                     FailOperator("resource id");
                 });
        else if (o.val_string_size() > 0)
            Walk(m_values.val_string(), [&](const std::string& v) { return TestString(m_op, v, o); });
        else if (o.val_time_date_size() > 0)
            Walk(m_values.val_time_date(),
                 [&](const UTCTime& v)
                 {
                     return CompareOrdered(m_op, Request::ToPointInTime(v),
                                           Request::ToPointInTime(o.val_time_date(0)), "time date");
                 });
        else if (o.val_uuid_size() > 0)
            Walk(m_values.val_uuid(),
                 [&](const DataDefinition::Common::Uuid& v) -> Answer
                 {
                     if (m_op == Op::OP_EQUAL)
                         return v.uuid() == o.val_uuid(0).uuid();
                     if (m_op == Op::OP_NOT_EQUAL)
                         return v.uuid() != o.val_uuid(0).uuid();
                     FailOperator("uuid");
                 });
        else
            Fail("Filter operand data was not set.");
        // A member is not moved implicitly on return, so without std::move the set would be
        // copied. The move gives the result away, so Evaluate is meant for one call per object.
        return std::move(m_positions);
    }

private:
    // Integer values, then the symbol's time values by their age in seconds.
    void EvaluateInt()
    {
        const auto operand = m_operand.val_int(0);
        Walk(m_values.val_int(),
             [&](std::int64_t v) -> Answer
             {
                 // One shared bit is enough: value 6 with operand 2 gives 2 and passes, value 4
                 // with operand 2 gives 0 and fails.
                 if (m_op == Op::OP_IN_MASK)
                     return (v & operand) != 0;
                 return CompareOrdered(m_op, v, operand, "int");
             });
        // Both walks number from 0 and fill the same set, so an integer and a time at position 0
        // count as one position.
        Walk(m_values.val_time_date(),
             [&](const UTCTime& v) -> Answer
             {
                 // With operand 3600, OP_GREATER takes times at least 3601 whole seconds old.
                 // Other operators throw once a time value is present, even if the integer walk
                 // accepted them.
                 if (m_op == Op::OP_GREATER)
                     return AgeInSeconds(v) > operand;
                 if (m_op == Op::OP_LESS)
                     return AgeInSeconds(v) < operand;
                 FailOperator("int");
             });
    }

    template <typename Values, typename Test>
    void Walk(const Values& values, Test test)
    {
        std::int32_t position = 0;
        for (const auto& value : values)
        {
            const Answer answer = test(value);
            // For a negated filter the test is turned round: an answer of false differs from
            // m_inverted and the position is taken. A missing answer is skipped in both cases.
            if (answer && *answer != m_inverted)
                m_positions.insert(position);
            // Rejected values are counted too; otherwise positions would no longer name the same
            // row across symbols.
            ++position;
        }
    }

    int m_op;
    bool m_inverted;
    const MultiDataType& m_operand;
    const MultiDataType& m_values;
    Positions m_positions;
};

bool EvaluateChildren(const CompositeFilter& filter, const CCompositeFilterEvaluator& evaluator,
                      const SymbolDataProvider& provider)
{
    // Children are joined by their bool results, so under AND two children may match on different
    // rows. Evaluation stops once the result is settled, and a later child's failure then goes
    // unseen. With no children, AND and NOR give true, OR and NAND false.
    const auto& children = filter.compositefilters();
    switch (filter.logicoperator())
    {
        case CompositeFilter::AND:
            return std::all_of(children.begin(), children.end(),
                               [&](const CompositeFilter& child)
                               { return evaluator.EvaluateFilter(child, provider); });
        case CompositeFilter::OR:
            return std::any_of(children.begin(), children.end(),
                               [&](const CompositeFilter& child)
                               { return evaluator.EvaluateFilter(child, provider); });
        case CompositeFilter::NAND:
            return !std::all_of(children.begin(), children.end(),
                                [&](const CompositeFilter& child)
                                { return evaluator.EvaluateFilter(child, provider); });
        case CompositeFilter::NOR:
            return !std::any_of(children.begin(), children.end(),
                                [&](const CompositeFilter& child)
                                { return evaluator.EvaluateFilter(child, provider); });
        default:
            // The children run first, so an exception from one of them is reported in place of the
            // unknown operator.
            for (const auto& child : children)
                evaluator.EvaluateFilter(child, provider);
            Fail("Unknown logic operator.");
    }
}

}  // namespace

bool CCompositeFilterEvaluator::EvaluateFilter(const CompositeFilter& filter,
                                               const SymbolDataProvider& provider) const
{
    // A node with neither simple filters nor children also goes this way, and its operator alone
    // decides.
    if (filter.filters_size() == 0)
        return EvaluateChildren(filter, *this, provider);
    if (filter.compositefilters_size() != 0)
        Fail("Fields [filters] and [compositeFilters] can not be set at the same time.");
    Positions accumulated;
    for (int i = 0; i < filter.filters_size(); ++i)
    {
        // There is no early exit when the accumulated set is empty, so a failure in a later filter
        // still throws.
        auto positions = EvaluateSingleFilter(filter.filters(i), provider);
        if (i == 0)
        {
            accumulated = std::move(positions);
            continue;
        }
        // The operator is looked at from the second filter on, so a single filter works with any
        // operator. Both set algorithms need sorted input, which std::set supplies: {0,2} and
        // {1,2} give {2} under AND and {0,1,2} under OR.
        Positions combined;
        if (filter.logicoperator() == CompositeFilter::AND)
            std::set_intersection(accumulated.begin(), accumulated.end(), positions.begin(), positions.end(),
                                  std::inserter(combined, combined.end()));
        else if (filter.logicoperator() == CompositeFilter::OR)
            std::set_union(accumulated.begin(), accumulated.end(), positions.begin(), positions.end(),
                           std::inserter(combined, combined.end()));
        else
            Fail("Invalid operator for field [filters].");
        accumulated = std::move(combined);
    }
    // One remaining row is enough for a match.
    return !accumulated.empty();
}

Positions CCompositeFilterEvaluator::EvaluateSingleFilter(const Filter& filter,
                                                          const SymbolDataProvider& provider) const
{
    MultiDataType values;
    // A symbol without data is a failure, whereas data with no values of the wanted kind simply
    // yields no positions.
    if (!provider(filter.symbol_id(), values))
        Fail("Symbol data for filter were not found.");
    // A negation operand replaces the ordinary one, and its presence also makes CSingleFilter
    // invert the answers.
    const auto& operand = filter.has_negation_operand() ? filter.negation_operand() : filter.operand();
    return CSingleFilter(filter, operand, values).Evaluate();
}

void CCompositeFilterEvaluator::CollectSymbolIds(const CompositeFilter& filter,
                                                 std::vector<std::int32_t>& ids) const
{
    // The queue holds pointers into the caller's tree, so no subtree is copied and depth costs no
    // recursion. Unlike EvaluateFilter, this walk accepts a node with both simple filters and
    // children and collects from both.
    std::deque<const CompositeFilter*> pending{&filter};
    while (!pending.empty())
    {
        const auto* node = pending.front();
        pending.pop_front();
        for (const auto& simple : node->filters())
            if (std::find(ids.begin(), ids.end(), simple.symbol_id()) == ids.end())
                ids.push_back(simple.symbol_id());
        for (const auto& child : node->compositefilters())
            pending.push_back(&child);
    }
}

}  // namespace Brix::Common::Library
