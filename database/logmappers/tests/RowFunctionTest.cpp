/*
 * Checks the functions that put a column value into a LogRow, and the factory that makes them from
 * a name and a list of strings. No database is involved: Call hands a value straight to a
 * function, and the row is inspected afterwards. The plain setters come first, then the two
 * wrappers, Composite for passing one value to several functions and Default for replacing it with
 * a fixed one. A wrapper carries its inner functions flattened into its own parameter list, so the
 * later tests turn on how that list is counted and parsed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/FuncFactory.h"
#include "database/logs/SymbolContainer.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Common::Logs::CSymbolContainer;
using Params = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

LogRow NewRow()
{
    return LogRow(std::make_shared<CSymbolContainer>());
}

// T is deduced from the argument, so the argument's type also states the value type the function
// must have: otl_value<int> for a bool setter, plain long long for a key setter. On a mismatch the
// assertion leaves only this helper, and the calling test goes on with the row untouched.
template <class T>
void Call(const SerializableFuncPtr& function, LogRow& row, const T& value)
{
    const auto typed = std::dynamic_pointer_cast<CSerializableFunc<T>>(function);
    ASSERT_TRUE(typed) << function->GetName() << " has another value type";
    typed->GetFunction()(&row, value);
}

otl_value<long long> Null64()
{
    return otl_value<long long>();
}

TEST(RowFunctionTest, RegistryHoldsTheFourteenNames)
{
    EXPECT_THAT(CFuncFactory::GetNames(),
                ElementsAre("AddColumnLength", "AddSymbolBlob", "AddSymbolBool", "AddSymbolDouble",
                            "AddSymbolInteger", "AddSymbolResource", "AddSymbolString", "AddSymbolTime",
                            "AddSymbolUuid", "Composite", "Default", "SetKeyframeNo", "SetPrimaryKey",
                            "SetSequenceNo"));
    // The text is that of std::map::at in libstdc++, so this check is tied to that standard
    // library.
    EXPECT_THAT([] { CFuncFactory::CreateFunc("AddSymbolLong", {"1"}); },
                ::testing::ThrowsMessage<std::out_of_range>("map::at"));
}

TEST(RowFunctionTest, EveryNameWritesItsTextAndIsMadeAgainFromIt)
{
    struct Case
    {
        std::string name;
        Params params;
        std::string text;
        // Expected IsBlob answer. A composite or default around blob functions still reports
        // false, so a select read from JSON does not move its column to the end.
        bool blob;
    };
    // A composite's list holds the number of items, then for each item the number of its strings,
    // name included, followed by those strings. A default's list holds its value, then the inner
    // name and parameters without a count. Parameters are kept as given: "+17" does not become
    // "17", and the surplus "x" stays.
    const std::vector<Case> cases = {
        {"AddSymbolInteger", {"1935"}, "{\"factory\":\"AddSymbolInteger\",\"params\":[\"1935\"]}\n", false},
        {"SetPrimaryKey", {}, "{\"factory\":\"SetPrimaryKey\",\"params\":[]}\n", false},
        {"SetSequenceNo", {"5"}, "{\"factory\":\"SetSequenceNo\",\"params\":[\"5\"]}\n", false},
        {"SetKeyframeNo", {}, "{\"factory\":\"SetKeyframeNo\",\"params\":[]}\n", false},
        {"AddColumnLength", {}, "{\"factory\":\"AddColumnLength\",\"params\":[]}\n", false},
        {"AddSymbolBool", {"3"}, "{\"factory\":\"AddSymbolBool\",\"params\":[\"3\"]}\n", false},
        {"AddSymbolBlob", {"4"}, "{\"factory\":\"AddSymbolBlob\",\"params\":[\"4\"]}\n", true},
        {"AddSymbolDouble", {"5"}, "{\"factory\":\"AddSymbolDouble\",\"params\":[\"5\"]}\n", false},
        {"AddSymbolString",
         {"+17", "x"},
         "{\"factory\":\"AddSymbolString\",\"params\":[\"+17\",\"x\"]}\n",
         false},
        {"AddSymbolResource", {"7"}, "{\"factory\":\"AddSymbolResource\",\"params\":[\"7\"]}\n", false},
        {"AddSymbolTime", {"8"}, "{\"factory\":\"AddSymbolTime\",\"params\":[\"8\"]}\n", false},
        {"AddSymbolUuid", {"9"}, "{\"factory\":\"AddSymbolUuid\",\"params\":[\"9\"]}\n", false},
        {"Composite",
         {"2", "2", "AddSymbolBlob", "5", "2", "AddSymbolBlob", "6"},
         "{\"factory\":\"Composite\",\"params\":[\"2\",\"2\",\"AddSymbolBlob\",\"5\",\"2\",\"AddSymbolBlob\","
         "\"6\"]}\n",
         false},
        {"Default",
         {"", "AddSymbolBlob", "5"},
         "{\"factory\":\"Default\",\"params\":[\"\",\"AddSymbolBlob\",\"5\"]}\n",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto function = CFuncFactory::CreateFunc(c.name, c.params);
        EXPECT_EQ(function->GetName(), c.name);
        EXPECT_EQ(function->GetParams(), c.params);
        EXPECT_EQ(function->Serialize(), c.text);
        EXPECT_EQ(function->IsBlob(), c.blob);
        EXPECT_EQ(CFuncFactory::CreateFunc(c.name, c.params)->Serialize(), c.text);
    }
}

TEST(RowFunctionTest, BuildersPassTheirNamesAndParameters)
{
    EXPECT_EQ(BuildSetPrimaryKeyCall()->Serialize(), "{\"factory\":\"SetPrimaryKey\",\"params\":[]}\n");
    EXPECT_EQ(BuildAddSymbolUuidCall(-4)->Serialize(),
              "{\"factory\":\"AddSymbolUuid\",\"params\":[\"-4\"]}\n");
    const auto composite = BuildCompositeCall({BuildAddSymbolStringCall(5), BuildAddSymbolStringCall(6)});
    EXPECT_THAT(composite->GetParams(),
                ElementsAre("2", "2", "AddSymbolString", "5", "2", "AddSymbolString", "6"));
    // A function without parameters still counts its name, so "1" is the lowest count an item can
    // have.
    const auto keys = BuildCompositeCall({BuildSetPrimaryKeyCall(), BuildAddColumnLengthCall()});
    EXPECT_THAT(keys->GetParams(), ElementsAre("2", "1", "SetPrimaryKey", "1", "AddColumnLength"));
    EXPECT_THAT(BuildDefaultCall(BuildAddSymbolIntegerCall(113), "1")->GetParams(),
                ElementsAre("1", "AddSymbolInteger", "113"));
    // An empty list offers no first function to take the value type from, so the builder throws
    // instead of returning a composite that does nothing.
    EXPECT_THROW(BuildCompositeCall({}), std::out_of_range);
}

TEST(RowFunctionTest, SymbolSettersSkipValuesThatDoNotQualify)
{
    LogRow row = NewRow();
    // The int 2 counts as true and -1 as false, so the rule is not "nonzero". Null writes no
    // symbol at all, which differs from false.
    Call(BuildAddSymbolBoolCall(1), row, otl_value<int>(2));
    Call(BuildAddSymbolBoolCall(2), row, otl_value<int>(-1));
    Call(BuildAddSymbolBoolCall(3), row, otl_value<int>());
    // Empty text is a value for the string setter, which stores it, but not for the blob setter,
    // which stores nothing.
    Call(BuildAddSymbolStringCall(4), row, otl_value<std::string>(std::string()));
    Call(BuildAddSymbolBlobCall(5), row, otl_value<std::string>(std::string()));
    // A uuid is taken from exactly 16 bytes. Lengths 15 and 17 are skipped without an error; the
    // 16 characters after them make a symbol.
    Call(BuildAddSymbolUuidCall(6), row, otl_value<std::string>(std::string(15, 'a')));
    Call(BuildAddSymbolUuidCall(7), row, otl_value<std::string>(std::string(17, 'a')));
    Call(BuildAddSymbolUuidCall(8), row, otl_value<std::string>(std::string("0123456789abcdef")));
    // 250 with a precision of 3 means 250 milliseconds; the comparison below goes down to seconds
    // only.
    Call(BuildAddSymbolTimeCall(9), row,
         otl_value<otl_datetime>(otl_datetime(2024, 2, 29, 13, 45, 30, 250, 3)));
    Call(BuildAddSymbolIntegerCall(10), row, Null64());
    Call(BuildAddSymbolIntegerCall(11), row, otl_value<long long>(0));
    Call(BuildAddSymbolResourceCall(12), row, otl_value<long long>(77));
    Call(BuildAddSymbolDoubleCall(13), row, otl_value<double>(1.5));

    const auto& symbols = *row.symbols;
    EXPECT_TRUE(symbols.GetBool(1));
    EXPECT_FALSE(symbols.GetBool(2));
    EXPECT_FALSE(symbols.Contains(3));
    EXPECT_EQ(symbols.GetString(4), "");
    EXPECT_FALSE(symbols.Contains(5));
    EXPECT_FALSE(symbols.Contains(6));
    EXPECT_FALSE(symbols.Contains(7));
    ASSERT_TRUE(symbols.Contains(8));
    const auto time = symbols.GetTime(9);
    EXPECT_EQ(
        std::vector<int>({time.year(), time.month(), time.day(), time.hour(), time.minute(), time.second()}),
        std::vector<int>({2024, 2, 29, 13, 45, 30}));
    EXPECT_FALSE(symbols.Contains(10));
    EXPECT_EQ(symbols.GetInt64(11), 0);
    EXPECT_EQ(symbols.GetResourceId(12), 77);
    EXPECT_EQ(symbols.GetDouble(13), 1.5);
}

TEST(RowFunctionTest, KeySettersFillTheRowAndLengthsAddUp)
{
    LogRow row = NewRow();
    EXPECT_EQ(std::vector<std::int64_t>({row.length, row.sequenceNo, row.primaryKey, row.keyframeNo}),
              std::vector<std::int64_t>({0, 0, 0, -1}));
    // Key and length setters take a plain long long, not an otl_value. The LL suffix is needed: a
    // bare 41 would make T an int, and the cast in Call would fail.
    Call(BuildSetPrimaryKeyCall(), row, 41LL);
    Call(BuildSetSequenceNoCall(), row, 42LL);
    Call(BuildSetKeyframeNoCall(), row, 7LL);
    // The length setter adds to the row instead of overwriting it, so 10, 0 and 5 give 15.
    Call(BuildAddColumnLengthCall(), row, 10LL);
    Call(BuildAddColumnLengthCall(), row, 0LL);
    Call(BuildAddColumnLengthCall(), row, 5LL);
    EXPECT_EQ(std::vector<std::int64_t>({row.length, row.sequenceNo, row.primaryKey, row.keyframeNo}),
              std::vector<std::int64_t>({15, 42, 41, 7}));
}

TEST(RowFunctionTest, DefaultHandsItsValueWhateverTheColumnHolds)
{
    LogRow row = NewRow();
    // "0" is parsed as the inner function's value type. The column holds 99 and symbol 17 still
    // gets 0, so a default is not merely a fallback for null.
    const auto zero = CFuncFactory::CreateFunc("Default", {"0", "AddSymbolInteger", "17"});
    Call(zero, row, otl_value<long long>(99));
    EXPECT_EQ(row.symbols->GetInt64(17), 0);
    Call(CFuncFactory::CreateFunc("Default", {"", "AddSymbolString", "5"}), row, otl_value<std::string>());
    EXPECT_EQ(row.symbols->GetString(5), "");
    Call(CFuncFactory::CreateFunc("Default", {"-inf", "AddSymbolDouble", "6"}), row, otl_value<double>());
    EXPECT_EQ(row.symbols->GetDouble(6), -std::numeric_limits<double>::infinity());
    // The bool setter's value type is int, so its default is written "1"; "true" fails to parse.
    Call(CFuncFactory::CreateFunc("Default", {"1", "AddSymbolBool", "3"}), row, otl_value<int>());
    EXPECT_TRUE(row.symbols->GetBool(3));
    // The default turns "x" into empty text, which the blob setter then skips, so no symbol
    // appears.
    Call(CFuncFactory::CreateFunc("Default", {"", "AddSymbolBlob", "8"}), row, otl_value<std::string>("x"));
    EXPECT_FALSE(row.symbols->Contains(8));
}

TEST(RowFunctionTest, CompositeHandsTheValueToEveryItemInOrder)
{
    LogRow row = NewRow();
    // Two items: the first takes 2 strings, AddSymbolInteger and "5"; the second takes 4, a
    // Default of "0" around AddSymbolInteger "6". The value 12 therefore reaches symbol 5, while
    // symbol 6 gets 0. "trailing" lies past the last item and is kept but not parsed.
    const auto composite = CFuncFactory::CreateFunc(
        "Composite",
        {"2", "2", "AddSymbolInteger", "5", "4", "Default", "0", "AddSymbolInteger", "6", "trailing"});
    Call(composite, row, otl_value<long long>(12));
    EXPECT_EQ(row.symbols->GetInt64(5), 12);
    EXPECT_EQ(row.symbols->GetInt64(6), 0);
    EXPECT_EQ(composite->GetParams().back(), "trailing");

    LogRow same = NewRow();
    // Both items write symbol 5. That is accepted at creation and harmless for null, which writes
    // nothing; the value 1 throws because a symbol can be filled only once.
    const auto twice = CFuncFactory::CreateFunc(
        "Composite", {"2", "2", "AddSymbolInteger", "5", "2", "AddSymbolInteger", "5"});
    Call(twice, same, Null64());
    EXPECT_FALSE(same.symbols->Contains(5));
    EXPECT_THROW(Call(twice, same, otl_value<long long>(1)), std::exception);

    LogRow nested = NewRow();
    // A composite may be a later item of another composite. Its count "5" covers its name, its
    // item count "1" and the three strings "2", "AddSymbolInteger", "2".
    Call(CFuncFactory::CreateFunc("Composite", {"2", "2", "AddSymbolResource", "1", "5", "Composite", "1",
                                                "2", "AddSymbolInteger", "2"}),
         nested, otl_value<long long>(3));
    EXPECT_EQ(nested.symbols->GetResourceId(1), 3);
    EXPECT_EQ(nested.symbols->GetInt64(2), 3);
    LogRow none = NewRow();
    // A count of 0 runs nothing, but an item must still follow to supply the value type; {"0"}
    // alone is rejected.
    Call(CFuncFactory::CreateFunc("Composite", {"0", "2", "AddSymbolInteger", "5"}), none,
         otl_value<long long>(3));
    EXPECT_FALSE(none.symbols->Contains(5));
}

// What a malformed parameter list of a composite or a default fails with.
enum class Failure
{
    OutOfRange,
    LexicalCast,
    Length,
    Runtime,
};

struct MalformedCase
{
    std::string name;
    Params params;
    Failure failure;
    // Expected what() text. It is not compared for LexicalCast, and an empty text for OutOfRange
    // accepts whatever message comes.
    std::string message;
};

// None of the caught types derives from another, so the order of the handlers does not matter. Any
// other exception leaves this function and fails the calling test.
void ExpectFailure(const MalformedCase& c)
{
    SCOPED_TRACE(c.name + " " + ::testing::PrintToString(c.params));
    try
    {
        CFuncFactory::CreateFunc(c.name, c.params);
        ADD_FAILURE() << "made";
    }
    catch (const boost::bad_lexical_cast&)
    {
        EXPECT_EQ(c.failure, Failure::LexicalCast);
    }
    catch (const std::length_error& e)
    {
        EXPECT_EQ(c.failure, Failure::Length);
        EXPECT_STREQ(e.what(), c.message.c_str());
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ(c.failure, Failure::OutOfRange);
        if (!c.message.empty())
        {
            EXPECT_STREQ(e.what(), c.message.c_str());
        }
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(c.failure, Failure::Runtime);
        EXPECT_STREQ(e.what(), c.message.c_str());
    }
}

TEST(RowFunctionTest, MalformedParameterListsAreRejected)
{
    const std::string composed = "Cannot create compatible composite func from this";
    const std::string defaulted = "Cannot create compatible default func from this";
    const std::string sameType = "All items in composite func must be from same type";
    const std::string corrupted = "The params section is corrupted";
    // 4294967296 is 2^32, one more than 32 bits can hold. Items must share a value type, and
    // AddSymbolBool (int) does not match AddSymbolInteger (long long). {"1", "3",
    // "AddSymbolInteger", "5"} claims three strings where two are left. Messages number items from
    // 0, so "item 1" is the second; a count of 0 in the first item ends in a length_error instead.
    // A default refuses key setters, length setters and other wrappers as its inner function.
    const std::vector<MalformedCase> cases = {
        {"AddSymbolInteger", {}, Failure::OutOfRange, ""},
        {"AddSymbolInteger", {"abc"}, Failure::LexicalCast, ""},
        {"AddSymbolInteger", {"1.5"}, Failure::LexicalCast, ""},
        {"AddSymbolInteger", {"4294967296"}, Failure::LexicalCast, ""},
        {"Composite",
         {"2", "2", "AddSymbolInteger", "5", "2", "AddSymbolString", "6"},
         Failure::Runtime,
         sameType},
        {"Composite",
         {"2", "2", "AddSymbolBool", "5", "2", "AddSymbolInteger", "6"},
         Failure::Runtime,
         sameType},
        {"Composite", {"1", "3", "AddSymbolInteger", "5"}, Failure::Runtime, corrupted},
        {"Composite", {"3", "2", "AddSymbolInteger", "5"}, Failure::OutOfRange, ""},
        {"Composite",
         {"1", "0", "AddSymbolInteger"},
         Failure::Length,
         "cannot create std::vector larger than max_size()"},
        {"Composite", {"x", "2", "AddSymbolInteger", "5"}, Failure::LexicalCast, ""},
        {"Composite", {"1", "2", "AddSymbolLong", "5"}, Failure::OutOfRange, "map::at"},
        {"Composite",
         {"2", "2", "AddSymbolInteger", "5", "0", "AddSymbolInteger", "6"},
         Failure::Runtime,
         "CConcreteCompositeFunc: composite func item 1 has a count below 1"},
        {"Composite",
         {"2", "2", "AddSymbolInteger", "5", "-1", "AddSymbolInteger"},
         Failure::Runtime,
         "CConcreteCompositeFunc: composite func item 1 has a count below 1"},
        {"Composite", {"1", "5", "Composite", "1", "2", "AddSymbolInteger", "5"}, Failure::Runtime, composed},
        {"Composite", {"0"}, Failure::OutOfRange, ""},
        {"Default", {"0"}, Failure::OutOfRange, ""},
        {"Default", {"0", "AddSymbolLong"}, Failure::OutOfRange, "map::at"},
        {"Default", {"0", "AddSymbolInteger"}, Failure::OutOfRange, ""},
        {"Default", {"abc", "AddSymbolInteger", "17"}, Failure::LexicalCast, ""},
        {"Default", {"1.5", "AddSymbolInteger", "17"}, Failure::LexicalCast, ""},
        {"Default", {"true", "AddSymbolBool", "3"}, Failure::LexicalCast, ""},
        {"Default",
         {"2024-01-01 00:00:00", "AddSymbolTime", "3"},
         Failure::Runtime,
         "Default value casting from string is not implemented yet"},
        {"Default", {"0", "SetPrimaryKey"}, Failure::Runtime, defaulted},
        {"Default", {"0", "AddColumnLength"}, Failure::Runtime, defaulted},
        {"Default", {"0", "Default", "0", "AddSymbolInteger", "17"}, Failure::Runtime, defaulted},
        {"Default", {"0", "Composite", "1", "2", "AddSymbolInteger", "17"}, Failure::Runtime, defaulted},
    };
    for (const auto& c : cases)
        ExpectFailure(c);
}

TEST(RowFunctionTest, FunctionsThatCannotMakeWrappersSaySo)
{
    // A composite of a key setter is valid in itself, but it cannot serve as the base of another
    // wrapper. That is why a composite fails as the first item of a composite or inside a default.
    const auto composite = CFuncFactory::CreateFunc("Composite", {"1", "1", "SetPrimaryKey"});
    EXPECT_THAT(
        [&] { composite->CreateCompositeFunc("Composite", {}); },
        ::testing::ThrowsMessage<std::runtime_error>("Cannot create compatible composite func from this"));
    EXPECT_THAT(
        [&] { composite->CreateDefaultFunc("Default", {}); },
        ::testing::ThrowsMessage<std::runtime_error>("Cannot create compatible default func from this"));
}

}  // namespace
