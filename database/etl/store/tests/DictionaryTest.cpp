/*
 * Runs the dictionaries made by CreateDictionary through their shared interface and checks codes,
 * round trips, texts and failures. Values supplies two sample values per value type, As reaches
 * the typed interface of a dictionary, and the Expect helpers apply one behaviour, deduplicating
 * or appending, to many column types. Small integers are checked apart because their codes are the
 * values themselves. The later tests fix which class serves which column type, the exact exception
 * types and messages, and the conversions between type names and type codes.
 */
#include <functional>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/DataType.h"
#include "database/etl/store/NoCompressionDictionary.h"
#include "database/etl/store/NoDictionary.h"
#include "database/etl/store/OrderPreservingDictionary.h"
#include "database/etl/store/UnorderedDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using boost::posix_time::ptime;
using boost::uuids::uuid;
using testing::ThrowsMessage;

// All bytes are zero but the last, so the text form ends in the given number and is easy to write
// out.
uuid MakeUuid(std::uint8_t last)
{
    uuid value{};
    value.data[15] = last;
    return value;
}

// Two different values of each type, with the text form of the second.
template <class T>
struct Values;
template <>
struct Values<std::int64_t>
{
    static std::int64_t a() { return 5; }
    static std::int64_t b() { return 7; }
    static constexpr const char* bText = "7";
};
// The sample that arrives first sorts last, so codes 0 and 1 show that arrival decides the code,
// not text order.
template <>
struct Values<std::string>
{
    static std::string a() { return "b"; }
    static std::string b() { return "a"; }
    static constexpr const char* bText = "a";
};
template <>
struct Values<uuid>
{
    static uuid a() { return MakeUuid(1); }
    static uuid b() { return MakeUuid(2); }
    static constexpr const char* bText = "00000000-0000-0000-0000-000000000002";
};
template <>
struct Values<ptime>
{
    static ptime a() { return ptime(boost::gregorian::date(2024, 3, 5)); }
    static ptime b() { return ptime(boost::gregorian::date(2024, 3, 6)); }
    static constexpr const char* bText = "2024-Mar-06 00:00:00";
};
template <>
struct Values<brix_blob_t>
{
    static brix_blob_t a() { return {1, 2, 3}; }
    static brix_blob_t b() { return {0x61, 0x62}; }
    static constexpr const char* bText = "ab";
};
template <>
struct Values<double>
{
    static double a() { return 1.5; }
    static double b() { return 2.0; }
    static constexpr const char* bText = "2.000000";
};

// The cast to a reference throws std::bad_cast when T is not the dictionary's value type, so a
// wrong pairing fails the test instead of going on. The reference is good only while the caller's
// shared_ptr keeps the dictionary alive.
template <class T>
BaseDictionary<T>& As(const std::shared_ptr<CAbstractDictionary>& dictionary)
{
    return dynamic_cast<BaseDictionary<T>&>(*dictionary);
}

// The deduplicating kinds: equal values share one code, codes in order of arrival.
template <class T>
void ExpectDeduplicates(ColumnType type, std::uint64_t shrunk)
{
    SCOPED_TRACE(ColumnTypeName(type));
    auto dictionary = CreateDictionary(type);
    auto& typed = As<T>(dictionary);
    EXPECT_EQ(typed.getCodeForValue(Values<T>::a()), 0);
    EXPECT_EQ(typed.getCodeForValue(Values<T>::b()), 1);
    // A repeat after another value has arrived must still give the first code.
    EXPECT_EQ(typed.getCodeForValue(Values<T>::a()), 0);
    EXPECT_EQ(typed.getValueForCode(1), Values<T>::b());
    EXPECT_EQ(typed.getStringForCode(1), Values<T>::bText);
    // shrunk is the expected answer after two distinct values: 2 from the kinds that count their
    // stored values, 0 from the unordered ones.
    EXPECT_EQ(dictionary->shrinkToFit(), shrunk);
}

// The appending kinds: every value gets the next code.
template <class T>
void ExpectAppends(ColumnType type)
{
    SCOPED_TRACE(ColumnTypeName(type));
    auto dictionary = CreateDictionary(type);
    auto& typed = As<T>(dictionary);
    // The same value is added twice on purpose: a deduplicating dictionary would answer 0 again.
    EXPECT_EQ(typed.getCodeForValue(Values<T>::b()), 0);
    EXPECT_EQ(typed.getCodeForValue(Values<T>::b()), 1);
    EXPECT_EQ(typed.getValueForCode(1), Values<T>::b());
    // STRING_O has no text form by code and throws instead, which the test of failing operations
    // covers.
    if constexpr (!std::is_same_v<T, std::string>)
    {
        EXPECT_EQ(typed.getStringForCode(0), Values<T>::bText);
    }
    EXPECT_EQ(dictionary->shrinkToFit(), 2u);
}

TEST(DictionaryTest, DeduplicatingKindsGiveOneCodePerValue)
{
    ExpectDeduplicates<std::int64_t>(ColumnType::INT64, 2);
    ExpectDeduplicates<std::string>(ColumnType::STRING, 2);
    ExpectDeduplicates<uuid>(ColumnType::UUID, 2);
    ExpectDeduplicates<ptime>(ColumnType::DATE_TIME, 2);
    // The unordered kinds keep no code-indexed store.
    ExpectDeduplicates<std::int64_t>(ColumnType::INT64_U, 0);
    ExpectDeduplicates<std::string>(ColumnType::STRING_U, 0);
    ExpectDeduplicates<uuid>(ColumnType::UUID_U, 0);
    ExpectDeduplicates<ptime>(ColumnType::DATE_TIME_U, 0);
    ExpectDeduplicates<brix_blob_t>(ColumnType::BLOB_TYPE, 0);
}

TEST(DictionaryTest, AppendingKindsGiveEveryValueTheNextCode)
{
    ExpectAppends<std::int64_t>(ColumnType::INT64_O);
    ExpectAppends<std::string>(ColumnType::STRING_O);
    ExpectAppends<uuid>(ColumnType::UUID_O);
    ExpectAppends<ptime>(ColumnType::DATE_TIME_O);
    // DOUBLE_TYPE has no suffix but still appends, so equal doubles get separate codes.
    ExpectAppends<double>(ColumnType::DOUBLE_TYPE);
}

TEST(DictionaryTest, SmallIntegerCodesAreTheValuesWhateverTheKind)
{
    for (const ColumnType type : {ColumnType::INT16, ColumnType::INT16_U, ColumnType::INT16_O})
    {
        auto dictionary = CreateDictionary(type);
        auto& typed = As<std::int16_t>(dictionary);
        // Negative codes are valid here, because the code is the number itself and not a position
        // in a store.
        EXPECT_EQ(typed.getCodeForValue(-7), -7);
        EXPECT_EQ(typed.getValueForCode(-7), -7);
        EXPECT_EQ(typed.getStringForCode(-7), "-7");
        EXPECT_EQ(dictionary->shrinkToFit(), 0u);
    }
    for (const ColumnType type : {ColumnType::INT32, ColumnType::INT32_U, ColumnType::INT32_O})
    {
        auto dictionary = CreateDictionary(type);
        auto& typed = As<std::int32_t>(dictionary);
        EXPECT_EQ(typed.getCodeForValue(-7), -7);
        // The lowest int32_t is written as a difference because 2147483648 does not fit a 32-bit
        // int, and negating it would give a wider type.
        EXPECT_EQ(typed.getCodeForValue(-2147483647 - 1), -2147483647 - 1);
        EXPECT_EQ(typed.getStringForCode(-7), "-7");
        EXPECT_EQ(dictionary->shrinkToFit(), 0u);
    }
}

TEST(DictionaryTest, CreateDictionaryMakesTheKindOfEachTypeAndNewObjects)
{
    // sample only carries the expected class as a type, so a null pointer is enough and is never
    // dereferenced.
    auto isA = [](ColumnType type, auto* sample)
    {
        using Kind = std::remove_pointer_t<decltype(sample)>;
        return dynamic_cast<Kind*>(CreateDictionary(type).get()) != nullptr;
    };
    EXPECT_TRUE(isA(ColumnType::INT16_O, static_cast<NoCompressionDictionary<std::int16_t>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::INT32_U, static_cast<NoCompressionDictionary<std::int32_t>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::INT64, static_cast<NoCompressionDictionary<std::int64_t>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::INT64_U, static_cast<UnorderedDictionary<std::int64_t>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::INT64_O, static_cast<COrderPreservingDictionary<std::int64_t>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::STRING_O, static_cast<COrderPreservingDictionary<std::string>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::DOUBLE_TYPE, static_cast<NoDictionary<double>*>(nullptr)));
    EXPECT_TRUE(isA(ColumnType::BLOB_TYPE, static_cast<UnorderedDictionary<brix_blob_t>*>(nullptr)));
    // Both objects are alive during the comparison, so unequal pointers prove that each call makes
    // its own.
    EXPECT_NE(CreateDictionary(ColumnType::INT16), CreateDictionary(ColumnType::INT16));

    // The column types use codes 0 to 19, so these are the nearest values outside on either side.
    for (const std::int32_t code : {20, -1})
        EXPECT_THAT([&] { CreateDictionary(static_cast<ColumnType>(code)); },
                    ThrowsMessage<std::runtime_error>("Type does not exist"));
}

TEST(DictionaryTest, UnknownCodesAndUnsupportedOperationsFailWithTheirTexts)
{
    auto op = [](ColumnType type) { return CreateDictionary(type); };
    auto opString = op(ColumnType::STRING_O);
    auto unorderedString = op(ColumnType::STRING_U);
    auto unorderedLong = op(ColumnType::INT64_U);
    auto orderedLong = op(ColumnType::INT64_O);
    auto blobs = op(ColumnType::BLOB_TYPE);
    // One stored value makes code 0 valid, so the cases below probe 1 and -1, just past each end.
    As<std::int64_t>(orderedLong).getCodeForValue(10);
    // Kept for two uses: one above it is unknown, and the code itself must give the size 3 at the
    // end.
    const auto blobCode = As<brix_blob_t>(blobs).getCodeForValue({1, 2, 3});

    // Each case is a call with the exact message it must throw. outOfRange picks the exception
    // type, which has to be matched apart because std::out_of_range does not derive from
    // std::runtime_error. The calls capture the dictionaries above by reference and run only in
    // the loop below, within their lifetime.
    const struct
    {
        const char* name;
        std::function<void()> call;
        bool outOfRange;
        const char* text;
    } cases[] = {
        {"string value", [&] { As<std::string>(unorderedString).getValueForCode(2); }, true,
         "UnorderedDictionary<brix_string_t>::getValueForCode()"},
        {"string text", [&] { As<std::string>(unorderedString).getStringForCode(2); }, true,
         "UnorderedDictionary<brix_string_t>::getStringForCode()"},
        {"long value", [&] { As<std::int64_t>(unorderedLong).getValueForCode(0); }, true,
         "UnorderedDictionary::getValueForCode()"},
        {"long text", [&] { As<std::int64_t>(unorderedLong).getStringForCode(0); }, true,
         "UnorderedDictionary::getStringForCode()"},
        {"ordered past end", [&] { As<std::int64_t>(orderedLong).getValueForCode(1); }, true,
         "SurrogateValue is larger than available values"},
        {"ordered negative", [&] { As<std::int64_t>(orderedLong).getStringForCode(-1); }, true,
         "SurrogateValue is larger than available values"},
        {"blob size", [&] { blobs->getValueSizeInBytes(blobCode + 1); }, true,
         "UnorderedDictionary::getValueSize()"},
        {"long size", [&] { unorderedLong->getValueSizeInBytes(0); }, false,
         "UnorderedDictionary::getValueSize() is only supported for BlobType"},
        {"string size", [&] { unorderedString->getValueSizeInBytes(0); }, false,
         "CAbstractDictionary::getValueSizeInBytes()"},
        {"plain size", [&] { op(ColumnType::INT64)->getValueSizeInBytes(0); }, false,
         "CAbstractDictionary::getValueSizeInBytes()"},
        {"front-coded text", [&] { As<std::string>(opString).getStringForCode(0); }, false,
         "BaseDictionary::getStringForCode()"},
        {"front-coded size", [&] { opString->getValueSizeInBytes(0); }, false,
         "CAbstractDictionary::getValueSizeInBytes()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.outOfRange)
            EXPECT_THAT(c.call, ThrowsMessage<std::out_of_range>(c.text));
        else
            EXPECT_THAT(c.call, ThrowsMessage<std::runtime_error>(c.text));
    }
    EXPECT_EQ(blobs->getValueSizeInBytes(blobCode), 3u);
}

TEST(DictionaryTest, MaximumValueSizeIsSupportedByNoKind)
{
    // Walks the column types by number; a type added after 19 needs a higher bound here.
    for (std::int32_t code = 0; code < 20; ++code)
    {
        auto dictionary = CreateDictionary(static_cast<ColumnType>(code));
        std::function<void()> call;
        // getMaxValueSize is called on the typed interface, so the value type has to be fixed at
        // compile time through a branch per DataType.
        switch (getDataType(static_cast<ColumnType>(code)))
        {
            case DataType::Int16Type:
                call = [&] { As<std::int16_t>(dictionary).getMaxValueSize(); };
                break;
            case DataType::Int32Type:
                call = [&] { As<std::int32_t>(dictionary).getMaxValueSize(); };
                break;
            case DataType::Int64Type:
                call = [&] { As<std::int64_t>(dictionary).getMaxValueSize(); };
                break;
            case DataType::StringType:
                call = [&] { As<std::string>(dictionary).getMaxValueSize(); };
                break;
            case DataType::UuidType:
                call = [&] { As<uuid>(dictionary).getMaxValueSize(); };
                break;
            case DataType::DateTimeType:
                call = [&] { As<ptime>(dictionary).getMaxValueSize(); };
                break;
            case DataType::DoubleType:
                call = [&] { As<double>(dictionary).getMaxValueSize(); };
                break;
            // Blob is the value type left over. Any other type landing here would fail on the cast
            // in As, with std::bad_cast instead of the expected message.
            default:
                call = [&] { As<brix_blob_t>(dictionary).getMaxValueSize(); };
                break;
        }
        // The call runs here, while the dictionary captured by reference still exists; the
        // streamed code tells which column type failed.
        EXPECT_THAT(call, ThrowsMessage<std::runtime_error>("BaseDictionary::getMaxValueSize()")) << code;
    }
}

TEST(DictionaryTest, TypeNamesAndValueTypes)
{
    EXPECT_EQ(ColumnTypeName(ColumnType::DATE_TIME_U), "DATE_TIME U");
    EXPECT_EQ(ColumnTypeName(ColumnType::INT16_U), "INT16 U");
    EXPECT_EQ(ColumnTypeName(ColumnType::DATE_TIME_O), "DATE_TIME O");
    EXPECT_EQ(DataTypeToText(ColumnType::DOUBLE_TYPE), "DOUBLE_TYPE");
    // Suffixed column types yield the bare value type, whatever the kind of dictionary.
    EXPECT_EQ(getDataType(ColumnType::STRING_O), DataType::StringType);
    EXPECT_EQ(getDataType(ColumnType::UUID_U), DataType::UuidType);
    EXPECT_EQ(getDataType(ColumnType::BLOB_TYPE), DataType::BlobType);
    for (const std::int32_t code : {20, -1})
    {
        EXPECT_THAT([&] { getDataType(static_cast<ColumnType>(code)); },
                    ThrowsMessage<std::runtime_error>("getDataType(): unknown type"));
        // Names are refused with the text of getDataType, so both functions report an unknown type
        // alike.
        EXPECT_THAT([&] { ColumnTypeName(static_cast<ColumnType>(code)); },
                    ThrowsMessage<std::runtime_error>("getDataType(): unknown type"));
    }
}

TEST(DictionaryTest, TypeNameConversionsOfTheScan)
{
    // Mixed case is accepted for known names; VARCHAR is not among the names this conversion
    // knows, though the next one maps it.
    EXPECT_EQ(DataTypeFromString("bigInt"), DataType::Int64Type);
    EXPECT_EQ(DataTypeFromString("DateTime"), DataType::DateTimeType);
    EXPECT_EQ(DataTypeFromString("VARCHAR"), DataType::UnknownType);
    // varchar and nvarchar share one code, and TEXT gives 0 rather than an exception.
    EXPECT_EQ(SqlTypeToOtlType("varchar"), 1);
    EXPECT_EQ(SqlTypeToOtlType("nvarchar"), 1);
    EXPECT_EQ(SqlTypeToOtlType("MediumInt"), 20);
    EXPECT_EQ(SqlTypeToOtlType("TEXT"), 0);
    EXPECT_EQ(OtlTypeOfColumnType(ColumnType::INT16_O), 6);
    EXPECT_EQ(OtlTypeOfColumnType(ColumnType::INT64_O), 20);
    EXPECT_EQ(OtlTypeOfColumnType(ColumnType::UUID_U), 23);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
