/*
 * Checks the JSON text made from protobuf messages, with exact strings that fix field order,
 * number format and escaping. The messages are filled through their generated setters, and the
 * base64 encoder used for byte fields is also tested alone.
 */
#include <gtest/gtest.h>

#include <limits>

#include "DataDefinition/Common/compressed_blob_protobuf.pb.h"
#include "DataDefinition/Common/multidatatype_proto.pb.h"
#include "database/logs/ProtobufJson.h"

namespace Brix::Common::Logs
{
namespace
{

TEST(ProtobufJsonTest, FieldsByNameOrNumber)
{
    DataDefinition::Common::UTCTime time;
    time.set_year(2024);
    time.set_month(5);
    time.set_day(1);
    EXPECT_EQ(ProtobufMessageToJsonText(time, true), R"({"year":2024,"month":5,"day":1})");
    // Without names, a key is an underscore and the field number.
    EXPECT_EQ(ProtobufMessageToJsonText(time, false), R"({"_1":2024,"_2":5,"_3":1})");
    // Presence decides, not the value: a second set to 0 is written, while the unset hour and
    // minute stay out.
    time.set_second(0);
    EXPECT_EQ(ProtobufMessageToJsonText(time, true), R"({"year":2024,"month":5,"day":1,"second":0})");
    EXPECT_EQ(ProtobufMessageToJsonText(DataDefinition::Common::UTCTime(), true), "{}");
}

TEST(ProtobufJsonTest, ValuesOfEachKind)
{
    const struct
    {
        std::function<void(DataDefinition::Common::MultiDataType&)> fill;
        std::string text;
    } cases[] = {
        {[](auto& m) { m.add_val_int(1), m.add_val_int(2); }, R"({"val_int":[1,2]})"},
        {[](auto& m) { m.add_val_bool(true); }, R"({"val_bool":[true]})"},
        {[](auto& m)
         { m.add_val_double(0.1), m.add_val_double(1.0 / 3), m.add_val_double(1e20), m.add_val_double(100); },
         R"({"val_double":[0.1,0.3333333333333333,1e+20,100]})"},
        {[](auto& m) { m.add_val_string("\t\"/\\\x01\xc3\xa9"); }, R"({"val_string":["\t\"\/\\\u0001)"
                                                                   "\xc3\xa9"
                                                                   R"("]})"},
        {[](auto& m) { m.add_val_blob("abcd"), m.add_val_blob(""); }, R"({"val_blob":["YWJjZA==",""]})"},
        {[](auto& m) { m.add_val_uuid()->set_uuid("x"), m.add_val_res_id(-3); },
         R"({"val_res_id":[-3],"val_uuid":[{"uuid":"x"}]})"},
    };
    for (const auto& c : cases)
    {
        DataDefinition::Common::MultiDataType value;
        c.fill(value);
        EXPECT_EQ(ProtobufMessageToJsonText(value, true), c.text);
    }
    DataDefinition::Common::CompressedBlob blob;
    // The largest value shows that the number is printed as unsigned; a signed conversion would
    // give -1.
    blob.set_uncompressedsize(std::numeric_limits<std::uint32_t>::max());
    blob.set_compressedblob("");
    EXPECT_EQ(ProtobufMessageToJsonText(blob, false), R"({"_1":4294967295,"_2":""})");
}

// Three bytes become four characters. One byte left over ends in two padding signs, two bytes in
// one, and a multiple of three needs none.
TEST(ProtobufJsonTest, Base64Lengths)
{
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
}

}  // namespace
}  // namespace Brix::Common::Logs
