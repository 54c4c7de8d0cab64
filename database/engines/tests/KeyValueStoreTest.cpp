/*
 * Tests the key-value table through two mappers that share it: the raw key-value mapper and the
 * config mapper, which keeps the server settings as an encoded protobuf message under the key
 * server_settings. Each test builds its own installed database, writes or reads through a mapper,
 * and often checks the result with direct SQL as well. This way a wrong row count or stored form
 * shows up even when the mapper reads back what it wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/engines/tests/EngineTestSupport.h"
#include "database/mappers/interfaces/ConfigMapper.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/testing/ScratchDatabase.h"

namespace
{
using Brix::Common::Database::IConfigMapper;
using Brix::Common::Database::IKeyValueAccessMapper;
using Brix::Common::Database::MapperType;
using Brix::Common::DataDefinition::Settings::ServerSettings;
using Brix::Testing::CBuiltDatabase;
using Brix::Testing::ExecuteOn;
using Brix::Testing::QueryLong;
using Brix::Testing::QueryText;
using ::testing::ThrowsMessage;

std::shared_ptr<IKeyValueAccessMapper> KeyValue(CBuiltDatabase& db)
{
    // The cast yields null if the builder's mapper does not implement the interface, which tests
    // can assert before using it.
    return std::dynamic_pointer_cast<IKeyValueAccessMapper>(
        db.builder->GetMapper(MapperType::KeyValueAccessMapper));
}

std::shared_ptr<IConfigMapper> Config(CBuiltDatabase& db)
{
    return std::dynamic_pointer_cast<IConfigMapper>(db.builder->GetMapper(MapperType::ConfigMapper));
}

// Counts rows by direct SQL, since GetValue alone cannot tell a missing row from an empty value.
// The key goes into the statement unescaped, so it must not contain a quote.
std::string RowCount(CBuiltDatabase& db, const std::string& key)
{
    return QueryText(db.Cs(),
                     "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_key_value_pairs WHERE pair_key = '" + key + "'");
}

TEST(KeyValueStoreTest, MissingKeyReadsEmptyAndValuesRoundTripByteForByte)
{
    CBuiltDatabase db("brixkv_values");
    auto store = KeyValue(db);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetMapperType(), 308);

    EXPECT_EQ(store->GetValue("never_written"), "");
    // Reading a missing key must not create its row.
    EXPECT_EQ(RowCount(db, "never_written"), "0");

    // Holds each byte value once, including NUL and quotes, then 40000 bytes of 0x80, 40256 in
    // all. A text conversion, a cut at NUL or a short buffer would change it.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    bytes += std::string(40000, '\x80');
    store->SetValue("binary_key", bytes);
    EXPECT_EQ(store->GetValue("binary_key"), bytes);

    // A second write replaces the value in the same row.
    store->SetValue("binary_key", std::string("\0second", 7));
    // The explicit length 7 is needed because a plain C string would end at the leading NUL.
    EXPECT_EQ(store->GetValue("binary_key"), std::string("\0second", 7));
    EXPECT_EQ(RowCount(db, "binary_key"), "1");
}

TEST(KeyValueStoreTest, InstalledDatabaseHoldsSettingsWithTelemetryOff)
{
    CBuiltDatabase db("brixkv_installed");
    auto config = Config(db);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetMapperType(), 307);
    const auto settings = config->GetServerSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->has_telemetry());
    EXPECT_FALSE(settings->telemetry().send_crash_report_and_telemetry());
    EXPECT_FALSE(settings->has_network());
}

TEST(KeyValueStoreTest, ServerSettingsStoreReadBackAndUpdateOneRow)
{
    CBuiltDatabase db("brixkv_settings");
    // The installed template already holds a settings row, so it is removed to reach the empty
    // case.
    ExecuteOn(db.Cs(), "DELETE FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'");
    auto config = Config(db);

    EXPECT_THAT([&] { config->GetServerSettings(); },
                ThrowsMessage<std::runtime_error>("Server settings in DB are empty."));
    EXPECT_EQ(RowCount(db, "server_settings"), "0");

    ServerSettings first;
    first.mutable_telemetry()->set_send_crash_report_and_telemetry(true);
    // Only marks the submessage as present; comparing the encodings would reveal its loss.
    first.mutable_email_sender();
    config->SetServerSettings(first);
    EXPECT_EQ(config->GetServerSettings()->SerializeAsString(), first.SerializeAsString());
    EXPECT_EQ(RowCount(db, "server_settings"), "1");

    ServerSettings second;
    // Although the flag is false, the present telemetry submessage keeps the encoding from being
    // empty.
    second.mutable_telemetry()->set_send_crash_report_and_telemetry(false);
    config->SetServerSettings(second);
    EXPECT_EQ(config->GetServerSettings()->SerializeAsString(), second.SerializeAsString());
    EXPECT_EQ(RowCount(db, "server_settings"), "1");

    // The stored form is the bare encoding of the message.
    EXPECT_EQ(
        QueryLong(db.Cs(), "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = 'server_settings'"),
        second.SerializeAsString());

    // A message whose encoding is empty is refused and the row stays.
    EXPECT_THAT([&] { config->SetServerSettings(ServerSettings()); },
                ThrowsMessage<std::runtime_error>("Failed to serialize server settings to DB."));
    EXPECT_EQ(config->GetServerSettings()->SerializeAsString(), second.SerializeAsString());
}

TEST(KeyValueStoreTest, UndecodableSettingsFailToDeserialize)
{
    CBuiltDatabase db("brixkv_garbage");
    // Written through the raw mapper to get past the config mapper's encoding. Four 0xff bytes
    // form a protobuf varint that never ends, so parsing fails.
    KeyValue(db)->SetValue("server_settings", std::string("\xff\xff\xff\xff", 4));
    EXPECT_THAT([&] { Config(db)->GetServerSettings(); },
                ThrowsMessage<std::runtime_error>("Failed to deserialize server settings from DB."));
}

}  // namespace
