/*
 * The tests run the evaluator against an in-memory record that maps symbol ids to lists of values
 * and counts how often it is asked. Small builders make the operands and simple filters. Some
 * tests then look at the positions one simple filter selects, others at the yes or no of a whole
 * tree. Most of the rules stand in tables of cases, and each test builds its own record, so no
 * order between tests matters. Failures are compared by their full text, which makes a changed
 * message in the evaluator break these tests.
 */
#include "pki/filter/CompositeFilterEvaluator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Common::Library
{
namespace
{

using DataDefinition::Common::MultiDataType;
using DataDefinition::Common::UTCTime;
using DataDefinition::Filter::CompositeFilter;
using DataDefinition::Filter::Filter;
using Op = DataDefinition::Filter::FilterDefinition;
using testing::ThrowsMessage;

// EvaluateSingleFilter is expected to report under this same prefix, since the tests that call it
// directly build their texts from it too.
constexpr const char* kPrefix = "CCompositeFilterEvaluator: EvaluateFilter: ";

std::string Text(const char* suffix)
{
    return std::string(kPrefix) + suffix;
}

// Drops fractions of a second, so only times in whole seconds come through unchanged.
UTCTime MakeTime(const boost::posix_time::ptime& time)
{
    UTCTime result;
    result.set_year(time.date().year());
    result.set_month(time.date().month());
    result.set_day(time.date().day());
    result.set_hour(static_cast<int>(time.time_of_day().hours()));
    result.set_minute(static_cast<int>(time.time_of_day().minutes()));
    result.set_second(static_cast<int>(time.time_of_day().seconds()));
    return result;
}

// Leaves the time of day unset and checks nothing, which lets a test build a day that does not
// exist, such as 31 April.
UTCTime MakeDate(int year, int month, int day)
{
    UTCTime result;
    result.set_year(year);
    result.set_month(month);
    result.set_day(day);
    return result;
}

// A record of symbols by id; symbols it lacks have no data.
class CRecord
{
public:
    // The first access creates an empty entry, so a symbol can be present with no values, which
    // the evaluator treats differently from an absent one.
    MultiDataType& operator[](std::int32_t id) { return m_symbols[id]; }
    // The returned function points back to this record, so the record must outlive it, and all
    // providers of one record add to the same counter.
    SymbolDataProvider Provider()
    {
        return [this](std::int32_t id, MultiDataType& values)
        {
            // Counted before the lookup, so a request for a symbol without data counts too.
            ++calls;
            const auto found = m_symbols.find(id);
            if (found == m_symbols.end())
                return false;
            values = found->second;
            return true;
        };
    }
    // Nothing in the record resets this; a test that checks it after earlier evaluations must set
    // it to 0 first.
    int calls = 0;

private:
    std::map<std::int32_t, MultiDataType> m_symbols;
};

// A negated filter carries its operand in the negation field and leaves the plain one unset. With
// values 1, 5, 9 and OP_EQUAL 5, the plain form selects position 1 and the negated form positions
// 0 and 2.
Filter MakeFilter(std::int32_t symbol, Op::Operators op, const MultiDataType& operand, bool negated = false)
{
    Filter filter;
    filter.set_symbol_id(symbol);
    filter.set_used_operator(op);
    *(negated ? filter.mutable_negation_operand() : filter.mutable_operand()) = operand;
    return filter;
}

// The list means one value per row when it serves as record data, and the alternatives to choose
// from when it is the operand of OP_IN_EXACT or OP_IN_STRING_MASK.
MultiDataType Strings(std::initializer_list<const char*> texts)
{
    MultiDataType values;
    for (const auto* text : texts)
        values.add_val_string(text);
    return values;
}

MultiDataType Ints(std::initializer_list<std::int64_t> numbers)
{
    MultiDataType values;
    for (const auto number : numbers)
        values.add_val_int(number);
    return values;
}

// Goes past the tree logic, so a test sees which positions matched and not just whether one did.
CCompositeFilterEvaluator::Positions Evaluate(const Filter& filter, CRecord& record)
{
    return CCompositeFilterEvaluator().EvaluateSingleFilter(filter, record.Provider());
}

// With no children nothing fails, so AND holds, and nothing matches, so OR does not; NAND and NOR
// give the opposite of these two.
TEST(CompositeFilterEvaluatorTest, EmptyCompositeFollowsItsLogicOperator)
{
    const struct
    {
        CompositeFilter::LogicOperator op;
        bool expected;
    } cases[] = {{CompositeFilter::AND, true},
                 {CompositeFilter::OR, false},
                 {CompositeFilter::NAND, false},
                 {CompositeFilter::NOR, true}};
    CRecord record;
    for (const auto& c : cases)
    {
        CompositeFilter filter;
        filter.set_logicoperator(c.op);
        EXPECT_EQ(CCompositeFilterEvaluator().EvaluateFilter(filter, record.Provider()), c.expected) << c.op;
    }
}

TEST(CompositeFilterEvaluatorTest, ChildrenCombineWithEarlyExit)
{
    CRecord record;
    // One row only: the filter for 5 selects position 0 and the filter for 6 selects none, so each
    // child is plainly true or false.
    record[1] = Ints({5});
    CompositeFilter matching;
    *matching.add_filters() = MakeFilter(1, Op::OP_EQUAL, Ints({5}));
    CompositeFilter failing;
    *failing.add_filters() = MakeFilter(1, Op::OP_EQUAL, Ints({6}));
    const struct
    {
        CompositeFilter::LogicOperator op;
        bool expected;
        // Each child holds one simple filter and so costs one provider call, which makes this the
        // number of children evaluated. A 3 would mean that the early exit is gone.
        int calls;
    } cases[] = {{CompositeFilter::AND, false, 2},
                 {CompositeFilter::OR, true, 2},
                 {CompositeFilter::NAND, true, 2},
                 {CompositeFilter::NOR, false, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.op);
        CompositeFilter tree;
        tree.set_logicoperator(c.op);
        // AND and NAND stop at the failing second child, OR and NOR at the
        // matching second child: the third is never asked.
        const bool stopOnFalse = c.op == CompositeFilter::AND || c.op == CompositeFilter::NAND;
        *tree.add_compositefilters() = stopOnFalse ? matching : failing;
        *tree.add_compositefilters() = stopOnFalse ? failing : matching;
        *tree.add_compositefilters() = matching;
        // The record is shared by all cases, so the count of the previous one has to go.
        record.calls = 0;
        EXPECT_EQ(CCompositeFilterEvaluator().EvaluateFilter(tree, record.Provider()), c.expected);
        EXPECT_EQ(record.calls, c.calls);
    }
}

TEST(CompositeFilterEvaluatorTest, SimpleFiltersMeetAtTheSamePosition)
{
    CRecord record;
    // The rows are (1, "x") and (2, "y"). The first filter selects position 0 and the second
    // position 1: their intersection is empty, so the joined conditions fail although each holds
    // somewhere, while the union under OR is not empty.
    record[1] = Ints({1, 2});
    record[2] = Strings({"x", "y"});
    CompositeFilter tree;
    *tree.add_filters() = MakeFilter(1, Op::OP_EQUAL, Ints({1}));
    *tree.add_filters() = MakeFilter(2, Op::OP_EQUAL, Strings({"y"}));
    EXPECT_FALSE(CCompositeFilterEvaluator().EvaluateFilter(tree, record.Provider()))
        << "rows 0 and 1 differ";
    tree.set_logicoperator(CompositeFilter::OR);
    EXPECT_TRUE(CCompositeFilterEvaluator().EvaluateFilter(tree, record.Provider()));

    // NAND is refused for two simple filters side by side, though the test above accepts it over
    // composite children.
    tree.set_logicoperator(CompositeFilter::NAND);
    // The two evaluations above have already raised the count.
    record.calls = 0;
    EXPECT_THAT([&] { CCompositeFilterEvaluator().EvaluateFilter(tree, record.Provider()); },
                ThrowsMessage<std::runtime_error>(Text("Invalid operator for field [filters].")));
    EXPECT_EQ(record.calls, 2) << "the second filter is evaluated before the refusal";
    // The refusal depends on there being more than one simple filter: with a single one left, the
    // same operator is accepted.
    tree.mutable_filters()->RemoveLast();
    EXPECT_TRUE(CCompositeFilterEvaluator().EvaluateFilter(tree, record.Provider()))
        << "one filter under NAND";
}

TEST(CompositeFilterEvaluatorTest, MalformedFiltersAreRefused)
{
    CRecord record;
    record[1] = Strings({"a"});
    CompositeFilter both;
    *both.add_filters() = MakeFilter(1, Op::OP_EQUAL, Strings({"a"}));
    // An empty child is enough for the conflict, because what counts is that both lists have
    // entries.
    both.add_compositefilters();
    CompositeFilter noOperand;
    *noOperand.add_filters() = MakeFilter(1, Op::OP_EQUAL, MultiDataType());
    // A blob is not a kind the evaluator compares, so an operand holding nothing else is reported
    // as not set.
    noOperand.mutable_filters(0)->mutable_operand()->add_val_blob("ignored");
    // The record has no symbol 9, so the provider returns false, which is an error here and not a
    // mere mismatch.
    CompositeFilter noData;
    *noData.add_filters() = MakeFilter(9, Op::OP_EQUAL, Strings({"a"}));
    const struct
    {
        const CompositeFilter* filter;
        std::string text;
    } cases[] = {{&both, Text("Fields [filters] and [compositeFilters] can not be set at the same time.")},
                 {&noOperand, Text("Filter operand data was not set.")},
                 {&noData, Text("Symbol data for filter were not found.")}};
    for (const auto& c : cases)
        EXPECT_THAT([&] { CCompositeFilterEvaluator().EvaluateFilter(*c.filter, record.Provider()); },
                    ThrowsMessage<std::runtime_error>(c.text));
    // An empty std::function throws when it is called, and that exception reaches the caller as it
    // is, without the evaluator's prefix.
    EXPECT_THROW(CCompositeFilterEvaluator().EvaluateFilter(noData, SymbolDataProvider()),
                 std::bad_function_call);
}

TEST(CompositeFilterEvaluatorTest, OperatorsThatDoNotFitTheKindFailOnlyWithValues)
{
    MultiDataType time;
    *time.add_val_time_date() = MakeDate(2024, 1, 1);
    MultiDataType uuid;
    uuid.add_val_uuid()->set_uuid("a");
    MultiDataType boolean;
    boolean.add_val_bool(true);
    MultiDataType real;
    real.add_val_double(1.0);
    MultiDataType resource;
    resource.add_val_res_id(1);
    const struct
    {
        MultiDataType values;
        Op::Operators op;
        // The name of the kind as the error message spells it, spaces included.
        const char* kind;
    } cases[] = {{boolean, Op::OP_GREATER, "bool"},
                 {Ints({1}), Op::OP_HAS_PREFIX, "int"},
                 {real, Op::OP_EQUAL, "double"},
                 {resource, Op::OP_LESS, "resource id"},
                 {Strings({"a"}), Op::OP_IS_NULL, "string"},
                 {time, Op::OP_HAS_MASK, "time date"},
                 {uuid, Op::OP_GREATER, "uuid"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CRecord empty;
        // The symbol is present but has no values. The operator is judged only when there is a
        // value to test, so the result is an empty set and no exception.
        empty[1] = MultiDataType();
        const auto filter = MakeFilter(1, c.op, c.values);
        EXPECT_TRUE(Evaluate(filter, empty).empty());
        CRecord full;
        // The operand doubles as the record's data, so both sides are of one kind and only the
        // operator can cause the failure.
        full[1] = c.values;
        EXPECT_THAT([&] { Evaluate(filter, full); },
                    ThrowsMessage<std::runtime_error>(Text("Filter operator does not correspond to filter ") +
                                                      c.kind + " data."));
    }
}

TEST(CompositeFilterEvaluatorTest, StringTests)
{
    // Equality, substring, prefix and postfix ignore case, while masks, regular expressions and
    // OP_IN_EXACT respect it. Masks and expressions must cover the whole value: "a*c" rejects
    // "abcd" and "a[0-9]+" rejects "a42b". In a mask only * and ? are special, * also standing for
    // nothing, so "a.c" does not match "abc" and "(x)+[y]" matches itself.
    const struct
    {
        Op::Operators op;
        MultiDataType operand;
        const char* value;
        bool matches;
    } cases[] = {
        {Op::OP_EQUAL, Strings({"SERVER"}), "Server", true},
        {Op::OP_NOT_EQUAL, Strings({"SERVER"}), "Server", false},
        {Op::OP_HAS_SUBSTRING, Strings({"RVE"}), "Server", true},
        {Op::OP_HAS_SUBSTRING, Strings({""}), "Server", true},
        {Op::OP_HAS_PREFIX, Strings({"se"}), "Server", true},
        {Op::OP_HAS_POSTFIX, Strings({"VER"}), "Server", true},
        {Op::OP_HAS_POSTFIX, Strings({"Servers"}), "Server", false},
        {Op::OP_HAS_MASK, Strings({"a*c"}), "abc", true},
        {Op::OP_HAS_MASK, Strings({"a*c"}), "ac", true},
        {Op::OP_HAS_MASK, Strings({"a*c"}), "ABC", false},
        {Op::OP_HAS_MASK, Strings({"a*c"}), "abcd", false},
        {Op::OP_HAS_MASK, Strings({"a.c"}), "abc", false},
        {Op::OP_HAS_MASK, Strings({"a.c"}), "a.c", true},
        {Op::OP_HAS_MASK, Strings({"a?c"}), "abc", true},
        {Op::OP_HAS_MASK, Strings({"(x)+[y]"}), "(x)+[y]", true},
        {Op::OP_REGEX, Strings({"a[0-9]+"}), "a42", true},
        {Op::OP_REGEX, Strings({"a[0-9]+"}), "a42b", false},
        {Op::OP_IN_EXACT, Strings({"x", "Server"}), "Server", true},
        {Op::OP_IN_EXACT, Strings({"server"}), "Server", false},
        {Op::OP_IN_STRING_MASK, Strings({"x*", "S*r"}), "Server", true},
        {Op::OP_IN_STRING_MASK, Strings({"s*"}), "Server", false},
        {Op::OP_GREATER, Strings({"10.0.0.1"}), "10.0.0.2", true},
        {Op::OP_GREATER, Strings({"10.0.0.1"}), "::1", true},
        {Op::OP_LESS, Strings({"::1"}), "255.255.255.255", true},
        {Op::OP_GREATER_OR_EQUAL, Strings({"10.0.0.1"}), "10.0.0.1", true},
        {Op::OP_LESS_OR_EQUAL, Strings({"fe80::1"}), "fe80::2", false},
    };
    for (const auto& c : cases)
    {
        // Many cases share an operator, so the trace adds operand and value. It reads the first
        // string of the operand, so each case needs at least one.
        SCOPED_TRACE(testing::Message() << c.op << " " << c.operand.val_string(0) << " " << c.value);
        CRecord record;
        record[1] = Strings({c.value});
        // With one row the result is either empty or position 0, so being non-empty is the same as
        // matching.
        EXPECT_EQ(!Evaluate(MakeFilter(1, c.op, c.operand), record).empty(), c.matches);
        // Negation must turn every verdict of this table around; a value that cannot be compared
        // at all would not obey this and belongs in the next test.
        EXPECT_EQ(!Evaluate(MakeFilter(1, c.op, c.operand, true), record).empty(), !c.matches) << "negated";
    }
}

TEST(CompositeFilterEvaluatorTest, NoAddressMatchesNeitherWayAndBadRegexFails)
{
    CRecord record;
    record[1] = Strings({"host"});
    EXPECT_TRUE(Evaluate(MakeFilter(1, Op::OP_GREATER, Strings({"10.0.0.1"})), record).empty());
    // "host" is no address, so the comparison has no answer and the position is left out here as
    // well. Negation is therefore not simply the complement of the plain result.
    EXPECT_TRUE(Evaluate(MakeFilter(1, Op::OP_GREATER, Strings({"10.0.0.1"}), true), record).empty());
    // The unclosed group makes the expression invalid. Only the base type is checked, as the text
    // belongs to the regular-expression library.
    EXPECT_THROW(Evaluate(MakeFilter(1, Op::OP_REGEX, Strings({"("})), record), std::runtime_error);
}

TEST(CompositeFilterEvaluatorTest, NumberBoolResourceAndUuidTests)
{
    MultiDataType bools;
    bools.add_val_bool(true);
    bools.add_val_bool(false);
    MultiDataType doubles;
    // Each comparison with NaN is false, so OP_GREATER 1.0 selects only position 1, but negated
    // OP_LESS 1.0 selects 1 and 2: the NaN at position 2 is "not less".
    for (const double d : {0.5, 2.0, std::nan("")})
        doubles.add_val_double(d);
    MultiDataType resources;
    for (const std::int64_t r : {7, 8, 9})
        resources.add_val_res_id(r);
    // The two differ only in case and must stay distinct: unlike string equality, uuid equality
    // respects case.
    MultiDataType uuids;
    uuids.add_val_uuid()->set_uuid("ab");
    uuids.add_val_uuid()->set_uuid("AB");
    // Builds an operand within the table's initializer, for the kinds that have no builder of
    // their own.
    const auto single = [](auto add)
    {
        MultiDataType operand;
        add(operand);
        return operand;
    };
    const struct
    {
        MultiDataType values;
        // OP_IN_MASK tests bits: of 1, 4 and 6 only 6 (binary 110) has the bit of the operand 2
        // (binary 10), which gives position 2.
        Op::Operators op;
        MultiDataType operand;
        bool negated;
        CCompositeFilterEvaluator::Positions expected;
    } cases[] = {
        {Ints({1, 5, 9}), Op::OP_EQUAL, Ints({5}), false, {1}},
        {Ints({1, 5, 9}), Op::OP_EQUAL, Ints({5}), true, {0, 2}},
        {Ints({1, 5, 9}), Op::OP_NOT_EQUAL, Ints({5}), false, {0, 2}},
        {Ints({1, 5, 9}), Op::OP_GREATER, Ints({5}), false, {2}},
        {Ints({1, 5, 9}), Op::OP_GREATER_OR_EQUAL, Ints({5}), false, {1, 2}},
        {Ints({1, 5, 9}), Op::OP_LESS, Ints({5}), false, {0}},
        {Ints({1, 5, 9}), Op::OP_LESS_OR_EQUAL, Ints({5}), false, {0, 1}},
        {Ints({1, 4, 6}), Op::OP_IN_MASK, Ints({2}), false, {2}},
        {bools, Op::OP_EQUAL, single([](auto& o) { o.add_val_bool(true); }), false, {0}},
        {bools, Op::OP_NOT_EQUAL, single([](auto& o) { o.add_val_bool(true); }), false, {1}},
        {doubles, Op::OP_GREATER, single([](auto& o) { o.add_val_double(1.0); }), false, {1}},
        {doubles, Op::OP_LESS, single([](auto& o) { o.add_val_double(1.0); }), true, {1, 2}},
        {resources, Op::OP_EQUAL, single([](auto& o) { o.add_val_res_id(8); }), false, {1}},
        {resources, Op::OP_NOT_EQUAL, single([](auto& o) { o.add_val_res_id(8); }), false, {0, 2}},
        {resources,
         Op::OP_IN_EXACT,
         single(
             [](auto& o)
             {
                 // Listed against the order of the record's values, to show that the operand's
                 // order has no effect on the positions.
                 o.add_val_res_id(9);
                 o.add_val_res_id(7);
             }),
         false,
         {0, 2}},
        {uuids, Op::OP_EQUAL, single([](auto& o) { o.add_val_uuid()->set_uuid("ab"); }), false, {0}},
        {uuids, Op::OP_NOT_EQUAL, single([](auto& o) { o.add_val_uuid()->set_uuid("ab"); }), false, {1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        CRecord record;
        record[1] = cases[i].values;
        EXPECT_EQ(Evaluate(MakeFilter(1, cases[i].op, cases[i].operand, cases[i].negated), record),
                  cases[i].expected);
    }
}

TEST(CompositeFilterEvaluatorTest, TimeValues)
{
    CRecord record;
    // The values lie two hours to either side of now, so their ages are about 7200 and -7200
    // seconds. The limit of 3600 is an hour away from both, and the time the test takes cannot
    // change the outcome.
    const auto now = boost::posix_time::second_clock::universal_time();
    *record[1].add_val_time_date() = MakeTime(now - boost::posix_time::hours(2));
    *record[1].add_val_time_date() = MakeTime(now + boost::posix_time::hours(2));
    // An integer operand compares with each value's age in seconds.
    EXPECT_EQ(Evaluate(MakeFilter(1, Op::OP_GREATER, Ints({3600})), record),
              CCompositeFilterEvaluator::Positions{0});
    // A time in the future has a negative age, which counts as less than any positive limit.
    EXPECT_EQ(Evaluate(MakeFilter(1, Op::OP_LESS, Ints({3600})), record),
              CCompositeFilterEvaluator::Positions{1});
    // Against an integer operand, equality is refused for times, and the message names the
    // operand's kind, not that of the record's values.
    EXPECT_THAT(
        [&] { Evaluate(MakeFilter(1, Op::OP_EQUAL, Ints({3600})), record); },
        ThrowsMessage<std::runtime_error>(Text("Filter operator does not correspond to filter int data.")));

    // An operand that is itself a time is compared with the values directly and not by age: the
    // value two hours ago is at most now, the later one is not.
    MultiDataType operand;
    *operand.add_val_time_date() = MakeTime(now);
    EXPECT_EQ(Evaluate(MakeFilter(1, Op::OP_LESS_OR_EQUAL, operand), record),
              CCompositeFilterEvaluator::Positions{0});
    EXPECT_EQ(Evaluate(MakeFilter(1, Op::OP_NOT_EQUAL, operand), record),
              (CCompositeFilterEvaluator::Positions{0, 1}));

    // April has 30 days. The operand is valid, so the exception comes from the record's value, and
    // it is the calendar's own type and text without the evaluator's prefix.
    CRecord invalid;
    *invalid[1].add_val_time_date() = MakeDate(2024, 4, 31);
    EXPECT_THAT([&] { Evaluate(MakeFilter(1, Op::OP_EQUAL, operand), invalid); },
                ThrowsMessage<std::out_of_range>("Day of month is not valid for year"));
}

TEST(CompositeFilterEvaluatorTest, CollectsSymbolIdsBreadthFirstWithoutDuplicates)
{
    // Ids 4 and 1 sit two levels down on the left, 3 and 2 one level down on the right, so the two
    // ways of walking the tree give different orders.
    CompositeFilter tree;
    auto* left = tree.add_compositefilters();
    *left->add_compositefilters()->add_filters() = MakeFilter(4, Op::OP_EQUAL, Ints({1}));
    *left->add_compositefilters()->add_filters() = MakeFilter(1, Op::OP_EQUAL, Ints({1}));
    auto* right = tree.add_compositefilters();
    *right->add_filters() = MakeFilter(3, Op::OP_EQUAL, Ints({1}));
    *right->add_filters() = MakeFilter(2, Op::OP_EQUAL, Ints({1}));
    // The 2 already held stays first and is not added again. The upper level then adds 3 and the
    // lower one 4 and 1; going depth-first would give 2, 4, 1, 3.
    std::vector<std::int32_t> ids{2};
    CCompositeFilterEvaluator().CollectSymbolIds(tree, ids);
    EXPECT_THAT(ids, testing::ElementsAre(2, 3, 4, 1));
}

}  // namespace
}  // namespace Brix::Common::Library
