/*
 * Checks a container of typed values keyed by symbol number, and the forms it is stored and sent
 * in. Values go in through typed calls or a protobuf message and come out through typed getters, a
 * binary form or the protocol form. The tests fix the byte layouts, what a lock refuses, how times
 * and UUID texts are normalised, and what remains after a failed read. Strings that arrive in a
 * message are cut to their column length, which is looked up by symbol number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "database/logs/SymbolContainer.h"
#include "schemas/testing/UtcTimes.h"

namespace Brix::Common::Logs
{
namespace
{

using Brix::Testing::MakeUtcTime;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using UTCTime = DataDefinition::Common::UTCTime;

// The casts matter where char is signed: a byte such as 0xff would otherwise be negative and index
// before the table.
std::string Hex(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes)
    {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0x0f];
    }
    return out;
}

TEST(SymbolContainerTest, AddingTwiceAndMultiDataTypeSelection)
{
    CSymbolContainer container;
    container.AddInt64(7, 1);
    // A second add is refused whatever its type, and the first value stays.
    EXPECT_THAT([&] { container.AddString(7, "x"); },
                ThrowsMessage<std::runtime_error>("Symbol 7 is already in container"));
    EXPECT_EQ(container.GetInt64(7), 1);

    CSymbolContainer::MultiDataType twoStrings;
    twoStrings.add_val_string("first");
    twoStrings.add_val_string("second");
    container.AddSymbol(8, twoStrings);
    EXPECT_EQ(container.GetString(8), "first");

    // A message with no value of a supported kind adds nothing and reports nothing.
    CSymbolContainer::MultiDataType intervalOnly;
    intervalOnly.add_val_time_interval();
    container.AddSymbol(9, intervalOnly);
    EXPECT_FALSE(container.Contains(9));

    // An integer wins over a string although the string was added first, so the choice depends on
    // the kind and not on the order of filling.
    CSymbolContainer::MultiDataType intAndString;
    intAndString.add_val_string("text");
    intAndString.add_val_int(42);
    container.AddSymbol(10, intAndString);
    EXPECT_EQ(container.GetInt64(10), 42);

    // A time with just a year lacks required fields and throws. Symbols 7, 8 and 10 are left,
    // hence the size of 3 below.
    CSymbolContainer::MultiDataType partialTime;
    partialTime.add_val_time_date()->set_year(2024);
    EXPECT_THAT([&] { container.AddSymbol(11, partialTime); },
                ThrowsMessage<std::runtime_error>("Symbol 11 value is not fully initialized"));
    EXPECT_EQ(container.GetSize(), 3u);
}

TEST(SymbolContainerTest, SettingGettingAndTheirErrors)
{
    CSymbolContainer container;
    container.AddString(1, "text").AddInt64(2, 4294967301LL).AddUInt32(3, 4294967295U);
    EXPECT_THAT([&] { container.SetInt64(1, 5); },
                ThrowsMessage<std::runtime_error>(
                    "Cannot set the symbol 1 because it exists but is not of same type as before"));
    // Setting a symbol of the same type replaces the value in place, so symbol 1 keeps index 0.
    container.SetString(1, "other");
    EXPECT_EQ(container.GetSymbolTypeAt(0), 1);
    EXPECT_EQ(container.GetString(1), "other");
    // Integers share one 64-bit kind. The 32-bit getter keeps the low half, so 4294967301, which
    // is 2^32 + 5, reads as 5, and the unsigned maximum reads back as a positive number.
    EXPECT_EQ(container.GetInt32(2), 5);
    EXPECT_EQ(container.GetInt64(3), 4294967295LL);
    EXPECT_THAT([&] { container.GetString(2); },
                ThrowsMessage<std::runtime_error>("The symbol 2 exists but is not of requested type"));
    EXPECT_THAT([&] { container.GetString(99); },
                ThrowsMessage<std::runtime_error>("Cannot find symbol 99 in symbol container"));
    EXPECT_THAT([&] { container.GetValue(99); },
                ThrowsMessage<std::runtime_error>("Cannot find symbol 99 in symbol container"));
}

TEST(SymbolContainerTest, LockRemoveEqualityAndClone)
{
    CSymbolContainer container;
    // The length is passed because the blob starts with a zero byte, which would end a plain C
    // string.
    container.AddBool(1, true).AddDouble(2, 0.5).AddBlob(3, std::string("\0\1", 2));
    container.Lock();
    EXPECT_THAT([&] { container.AddBool(4, true); },
                ThrowsMessage<std::runtime_error>("Cannot add symbol 4: container is locked"));
    // Setting an existing symbol is refused too, with the same text as adding one.
    EXPECT_THAT([&] { container.SetBool(1, false); },
                ThrowsMessage<std::runtime_error>("Cannot add symbol 1: container is locked"));
    EXPECT_THAT([&] { container.Deserialize(""); },
                ThrowsMessage<std::runtime_error>("Failed to deserialize symbols: container is locked"));

    const auto clone = container.Clone();
    EXPECT_FALSE(clone->IsLocked());
    EXPECT_TRUE(container.IsEqual(*clone));

    // Equality ignores the order in which the symbols were added.
    CSymbolContainer reordered;
    reordered.AddBlob(3, std::string("\0\1", 2)).AddBool(1, true).AddDouble(2, 0.5);
    EXPECT_TRUE(container.IsEqual(reordered));
    reordered.SetBool(1, false);
    EXPECT_TRUE(container.IsNotEqual(reordered));

    // The container is still locked at this point; removal works all the same and keeps the order
    // of the remaining symbols.
    container.RemoveSymbol(2);
    EXPECT_EQ(container.GetSize(), 2u);
    EXPECT_EQ(container.GetSymbolTypeAt(0), 1);
    EXPECT_EQ(container.GetSymbolTypeAt(1), 3);
    container.Unlock();
    container.AddBool(4, false);
    EXPECT_TRUE(container.Contains(4));
}

TEST(SymbolContainerTest, TimePointsAndCalendarFields)
{
    CSymbolContainer container;
    container.AddTime(1, MakeUtcTime(1970, 1, 1));
    // Time points count microseconds, and 1970 lies 2,440,588 whole days after their zero point:
    // 2,440,588 * 86,400 * 1,000,000.
    EXPECT_EQ(container.GetTimePoint(1), 210'866'803'200'000'000LL);
    EXPECT_EQ(container.GetTime(1).SerializeAsString(), MakeUtcTime(1970, 1, 1).SerializeAsString());

    // Bad fields are corrected, not carried over. The year 1969 is raised to 1970, 30 February
    // becomes 1 March and not 2 March, and hour 25, minute 61 and second -5 each become 0.
    container.AddTime(2, MakeUtcTime(1969, 2, 30, 25, 61, -5));
    EXPECT_EQ(container.GetTimePoint(2), CalendarToTimePoint(1970, 3, 1, 0, 0, 0));
    EXPECT_EQ(container.GetTime(2).DebugString(), MakeUtcTime(1970, 3, 1).DebugString());

    container.AddTime(3, MakeUtcTime(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(container.GetTime(3).DebugString(), MakeUtcTime(2024, 2, 29, 23, 59, 58).DebugString());
    CSymbolContainer extremes;
    // Two time values, for symbols 5 and 6, hold the smallest and the largest 64-bit number. The
    // largest lies 14,454 seconds past a midnight, which is 04:00:54. The smallest lies as far
    // before one, and rounding down gives 19:59:05.
    extremes.FromBinary(
        std::string("\x02\0\0\0\x05\0\0\0\x06\0\0\0"
                    "\x06\0\0\0\x01\0\0\0\0\0\0\x80"
                    "\x06\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f",
                    36));
    // The ends of the range: the time of day of each, without overflow.
    EXPECT_EQ(extremes.GetTime(5).hour(), 19);
    EXPECT_EQ(extremes.GetTime(5).second(), 5);
    EXPECT_EQ(extremes.GetTime(6).hour(), 4);
    container.AddCurrentTime(4);
    EXPECT_GT(container.GetTimePoint(4), container.GetTimePoint(3));
}

TEST(SymbolContainerTest, UuidTexts)
{
    const struct
    {
        // For a bad text, result holds the expected error message. Positions count from 0, so a
        // text that is one digit short fails at 35, its own length. Braces go with the form
        // without dashes, and the output is lower case with dashes.
        std::string text;
        std::string result;
    } cases[] = {
        {"{0123456789ABCDEF0123456789ABCDEF}", "01234567-89ab-cdef-0123-456789abcdef"},
        {"01234567-89AB-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
        {"01234567-89ab-cdef0123-456789abcdef", "Invalid UUID string at position 18: dash expected"},
        {"01234567-89ab-cdef-0123-456789abcde",
         "Invalid UUID string at position 35: unexpected end of input"},
        {"01234567-89ab-cdef-0123-456789abcdeg", "Invalid UUID string at position 35: hex digit expected"},
        {"{0123456789ABCDEF0123456789ABCDEF", "Invalid UUID string at position 33: unexpected end of input"},
        {"{0123456789ABCDEF0123456789ABCDEF]", "Invalid UUID string at position 33: closing brace expected"},
        {"01234567-89ab-cdef-0123-456789abcdef0",
         "Invalid UUID string at position 36: unexpected extra input"},
        {"", "Invalid UUID string at position 0: unexpected end of input"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CSymbolContainer container;
        try
        {
            container.AddUuid(1, c.text);
            EXPECT_EQ(container.GetUuid(1).uuid(), c.result);
        }
        catch (const std::runtime_error& e)
        {
            // A text that is wrongly refused lands here as well and fails, since its expected
            // result is a UUID and not a message. A refused text must leave the container empty.
            EXPECT_EQ(e.what(), c.result);
            EXPECT_EQ(container.GetSize(), 0u);
        }
    }
}

TEST(SymbolContainerTest, BinaryFormOfSingleValues)
{
    CSymbolContainer empty;
    EXPECT_EQ(Hex(empty.ToBinary(empty.GetBinarySize())), "00000000");
    std::string protocol = "unchanged";
    // An empty container returns false yet clears the target, so no old bytes can be sent by
    // mistake.
    EXPECT_FALSE(empty.Serialize(protocol));
    EXPECT_TRUE(protocol.empty());

    CSymbolContainer five;
    five.AddInt64(7, 5);
    EXPECT_EQ(five.GetBinarySize(), 20u);
    // The layout is the count, the symbol numbers, then for each value a type number and its data,
    // all in little-endian order: 1, 7, type 1, and 5 in eight bytes.
    EXPECT_EQ(Hex(five.ToBinary(20)),
              "01000000070000000100000005000000"
              "00000000");

    CSymbolContainer flag;
    flag.AddBool(2, true);
    EXPECT_EQ(Hex(flag.ToBinary(flag.GetBinarySize())), "01000000020000000700000001");
    CSymbolContainer read;
    // The data byte of a bool must be exactly 1 to read as true; 2 gives false.
    read.FromBinary(std::string("\x01\0\0\0\x02\0\0\0\x07\0\0\0\x02", 13));
    EXPECT_FALSE(read.GetBool(2));
}

// Holds eight symbols of eight kinds. The size sum and the limit of 8 in the tests below depend on
// that number, so a new kind has to be added there too.
CSymbolContainer EveryKind()
{
    CSymbolContainer container;
    container.AddInt64(1, -5)
        .AddDouble(2, 2.5)
        .AddString(3, "text")
        .AddResourceId(4, 0x0710000000000222)
        .AddUuid(5, "01234567-89ab-cdef-0123-456789abcdef")
        .AddTime(6, MakeUtcTime(2024, 5, 1, 12, 30, 15))
        .AddBool(7, true)
        .AddBlob(8, std::string("\0\xff", 2));
    return container;
}

TEST(SymbolContainerTest, BinaryAndProtocolFormsRoundTrip)
{
    const CSymbolContainer source = EveryKind();
    const std::string binary = source.ToBinary(source.GetBinarySize());
    // Count, eight symbol numbers, four values of 4 + 8 bytes (integer, double, resource id,
    // time), then the string, the UUID as 16 raw bytes, the bool and the blob. String and blob
    // carry a four-byte length. The sum is 131.
    EXPECT_EQ(binary.size(), 4 + 4 * 8 + 12 * 4 + 8 + 4 + 20 + 5 + 8 + 2u);
    CSymbolContainer fromBinary;
    fromBinary.FromBinary(binary);
    EXPECT_TRUE(fromBinary.IsEqual(source));

    std::string protocol;
    EXPECT_TRUE(source.Serialize(protocol));
    EXPECT_EQ(protocol.size(), source.GetProtobufSize());
    CSymbolContainer fromProtocol;
    EXPECT_TRUE(fromProtocol.Deserialize(protocol));
    EXPECT_TRUE(fromProtocol.IsEqual(source));
    EXPECT_TRUE(CSymbolContainer(*source.ToProtobuf()).IsEqual(source));
    CSymbolContainer broken;
    // Malformed protocol bytes give false, whereas a locked container throws.
    EXPECT_FALSE(broken.Deserialize("\xff\xff"));
}

TEST(SymbolContainerTest, ProtocolFormIsTheSerialisedMessage)
{
    // The longer encodings: negative numbers (ten varint bytes, also for the
    // int32 symbol number), lengths of two and three varint bytes, false,
    // zero and empty values, a negative zero.
    CSymbolContainer edges;
    edges.AddInt64(-1, std::numeric_limits<std::int64_t>::min())
        .AddResourceId(2000000000, -1)
        .AddBool(3, false)
        .AddInt64(4, 0)
        .AddString(5, "")
        .AddBlob(6, std::string(300, 'b'))
        .AddBlob(7, std::string(20000, 'c'))
        .AddDouble(8, -0.0)
        .AddTime(9, MakeUtcTime(1970, 1, 1));
    const struct
    {
        const char* name;
        CSymbolContainer container;
    } cases[] = {{"every kind", EveryKind()}, {"edges", edges}, {"empty", CSymbolContainer()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The old text must be gone afterwards: Serialize replaces the target and does not append
        // to it.
        std::string written = "left over";
        c.container.Serialize(written);
        // The protobuf library's own output is the reference, so the bytes and the computed size
        // have to follow it exactly.
        EXPECT_EQ(written, c.container.ToProtobuf()->SerializeAsString());
        EXPECT_EQ(c.container.GetProtobufSize(), written.size());
    }
}

TEST(SymbolContainerTest, BinaryFormCutAtEveryByteFailsCleanly)
{
    const CSymbolContainer source = EveryKind();
    const std::string binary = source.ToBinary(source.GetBinarySize());
    for (std::size_t length = 0; length < binary.size(); ++length)
    {
        SCOPED_TRACE(length);
        // An exact-size heap copy, so that a read past its end is caught under
        // AddressSanitizer.
        const auto bytes = std::make_unique<char[]>(length == 0 ? 1 : length);
        std::copy(binary.data(), binary.data() + length, bytes.get());
        CSymbolContainer target;
        // Every length from 0 to 130 must give the same error, wherever the cut falls: in the
        // count, the symbol numbers, a type number or the data.
        EXPECT_THAT([&] { target.FromBinary(bytes.get(), length); },
                    ThrowsMessage<std::runtime_error>("Binary symbol data ends early"));
        // Values read before the cut may remain, but not all eight.
        EXPECT_LT(target.GetSize(), 8u);
    }
}

TEST(SymbolContainerTest, BinaryFormErrors)
{
    CSymbolContainer container;
    // An impossible count is refused by the reserve call before any value is read. A count of 16
    // with no data passes that call and fails at the first read.
    EXPECT_THAT([&] { container.FromBinary(std::string("\xff\xff\xff\xff", 4)); },
                ThrowsMessage<std::length_error>("vector::reserve"));
    EXPECT_THAT([&] { container.FromBinary(std::string("\x10\0\0\0", 4)); },
                ThrowsMessage<std::runtime_error>("Binary symbol data ends early"));
    const std::string twoValues(
        "\x02\0\0\0\x01\0\0\0\x02\0\0\0"
        "\x07\0\0\0\x01"
        "\x09\0\0\0\x01\0\0\0\0\0\0\0",
        29);
    EXPECT_THAT([&] { container.FromBinary(twoValues); },
                ThrowsMessage<std::runtime_error>("Unimplemented type handler"));
    // A failed read is not rolled back: symbol 1 was complete before the unknown type 9 of symbol
    // 2 was met, and it stays.
    EXPECT_TRUE(container.GetBool(1));
    // The length of this value is -1 and raises a length error, not the message about data that
    // ends early.
    const std::string negativeLength("\x01\0\0\0\x05\0\0\0\x03\0\0\0\xff\xff\xff\xff", 16);
    EXPECT_THROW(container.FromBinary(negativeLength), std::length_error);
    container.Lock();
    EXPECT_THAT([&] { container.FromBinary(std::string("\x01\0\0\0\x09\0\0\0\x07\0\0\0\x01", 13)); },
                ThrowsMessage<std::runtime_error>("Cannot add symbol 9: container is locked"));
}

// Builds the protobuf message for one text value, which is the input form that leads to cutting.
DataDefinition::Logs::LogSymbolContainer OneString(std::int32_t symbol, const std::string& text)
{
    DataDefinition::Logs::LogSymbolContainer message;
    auto* entry = message.add_symbols();
    entry->set_symbol_type(symbol);
    entry->mutable_symbol_data()->add_val_string(text);
    return message;
}

TEST(SymbolContainerTest, StringsFromAgentsAreCutToTheirColumn)
{
    // ThreatName of the active-threat status log, "char[255]", and one of its
    // alternative numbers.
    const std::string text(300, 'a');
    for (const std::int32_t symbol : {1723, 1766})
    {
        SCOPED_TRACE(symbol);
        // The three dots count towards the limit: 252 + 3 = 255. The alternative number finds the
        // same column and so the same limit.
        const CSymbolContainer fitted(OneString(symbol, text));
        EXPECT_EQ(fitted.GetString(symbol), std::string(252, 'a') + "...");
    }
    // A symbol without a registered column has no limit, so its text stays whole.
    EXPECT_EQ(CSymbolContainer(OneString(999999, text)).GetString(999999), text);
    CSymbolContainer filled;
    // AddString and Deserialize do not cut. Of the ways in used here, the constructor from a
    // message is the one that does.
    filled.AddString(1723, text);
    EXPECT_EQ(filled.GetString(1723), text);
    std::string protocol;
    filled.Serialize(protocol);
    CSymbolContainer deserialized;
    deserialized.Deserialize(protocol);
    EXPECT_EQ(deserialized.GetString(1723), text);
}

TEST(SymbolContainerTest, Utf8Truncation)
{
    std::string wide;
    for (int i = 0; i < 127; ++i)
        wide += "\xc3\xa9";
    // Of the 10 bytes, 3 go to the dots. The 7 left hold three two-byte characters; a fourth would
    // need 8, so the result is 9 bytes and no character is split.
    EXPECT_EQ(TruncateUtf8(wide, 10), "\xc3\xa9\xc3\xa9\xc3\xa9...");
    EXPECT_EQ(TruncateUtf8("abcdef", 3), "...");
    EXPECT_EQ(TruncateUtf8("abcdef", 5), "ab...");
    // A continuation byte cannot start a character, and 0xfe would announce more than six bytes.
    // Both texts exceed the limit, so they do have to be cut.
    EXPECT_THAT([] { TruncateUtf8("\x80zzzzzz", 5); },
                ThrowsMessage<std::runtime_error>("Invalid utf8 leading byte"));
    EXPECT_THAT([] { TruncateUtf8("\xfezzzzzzzz", 5); },
                ThrowsMessage<std::runtime_error>("Utf8 character cannot have more than 6 characters"));
}

}  // namespace
}  // namespace Brix::Common::Logs
