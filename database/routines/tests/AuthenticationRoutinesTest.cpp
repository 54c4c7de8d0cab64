/*
 * Runs the stored routines for hardware, fingerprints, devices, credentials, session tokens and
 * access tokens against a MySQL database and compares what they return or leave in the tables.
 * Each test stores rows through the routines or by plain INSERT, repeats a call with changed
 * values, and then reads the result as text. In that text columns are joined by "|", rows by ";",
 * and binary columns appear as hex digits. The expected counts presume tables that are empty when
 * a test starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "database/routines/tests/RoutineFixture.h"

namespace
{
using Brix::Testing::RoutineTest;

// Builds an SQL expression for a 20-byte key: 9 becomes hex "9", is padded to 40 digits and so
// ends in the byte 09. The test below spells the same value as 38 zeros and "09".
std::string Key(int number)
{
    return "UNHEX(LPAD(HEX(" + std::to_string(number) + "), 40, '0'))";
}

// Same scheme as Key, but 64 digits and so 32 bytes; 77 ends in the byte 4D.
std::string Hash(int number)
{
    return "UNHEX(LPAD(HEX(" + std::to_string(number) + "), 64, '0'))";
}

class AuthenticationRoutines : public RoutineTest
{
protected:
    // Calls the store or the update routine, which take the same arguments, so a test can switch
    // between them by name. The 0 before the blob is fixed for every call.
    void StoreHardware(const char* routine, int uuid, const char* created, int primary, int secondary,
                       int reliability, const char* blob)
    {
        Exec(std::string("CALL ") + routine + "(" + U(uuid) + ", '" + created + "', " + Key(primary) + ", " +
             Key(secondary) + ", " + std::to_string(reliability) + ", 0, '" + blob + "')");
    }
};

TEST_F(AuthenticationRoutines, HardwareStoreUpdatesInPlaceAndUpdateNeverInserts)
{
    StoreHardware("usp_authentication_hardware_store", 1, "2024-01-01 10:00:00", 7, 8, 1, "first");
    // The generated id is remembered from the first store; finding it again after the second store
    // proves that the row was updated and not deleted and inserted anew.
    const std::string id = Rows("SELECT hardware_id FROM tbl_authentication_hardware");
    StoreHardware("usp_authentication_hardware_store", 1, "2024-02-01 10:00:00", 9, 9, 2, "second");
    // No row has uuid 2, so this update must change nothing; the count of 1 below would otherwise
    // be 2.
    StoreHardware("usp_authentication_hardware_update", 2, "2024-03-01 10:00:00", 9, 9, 3, "never");
    // The second store's values are expected throughout: its date, key 9 twice, the 2 and the blob
    // 'second' as hex.
    EXPECT_EQ(Rows("CALL usp_authentication_hardware_load(" + U(1) + ", 0)"),
              id + "|" + H(1) + "|2024-02-01 10:00:00|" + std::string(38, '0') + "09|" +
                  std::string(38, '0') + "09|2|0|7365636F6E64");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_hardware"), "1");
    // Every load type reads the same row; only the locks differ.
    for (int loadType : {1, 2})
        EXPECT_EQ(
            Rows("CALL usp_authentication_hardware_load(" + U(1) + ", " + std::to_string(loadType) + ")"),
            Rows("CALL usp_authentication_hardware_load(" + U(1) + ", 0)"));
    EXPECT_EQ(Rows("CALL usp_authentication_hardware_load(" + U(2) + ", 0)"), "");
}

TEST_F(AuthenticationRoutines, SearchesByKeyCapOnlyTheTopSearch)
{
    std::string values;
    // All 1500 rows go into one INSERT. The secondary key alternates with i % 2, so the 750 odd
    // numbers get key 1 and the 750 even ones key 0.
    for (int i = 1; i <= 1500; ++i)
        values += (i > 1 ? "," : "") + std::string("(") + U(i) + ", " + Key(i <= 1500 ? 5 : 6) + ", " +
                  Key(i % 2) + ")";
    Exec(
        "INSERT INTO tbl_authentication_hardware (hardware_uuid, search_key_primary, search_key_secondary) "
        "VALUES " +
        values);
    // Moves the last ten rows, ids 1491 to 1500, to primary key 4 and leaves 1490 on key 5. This
    // relies on the generated ids running from 1 to 1500.
    Exec("UPDATE tbl_authentication_hardware SET search_key_primary = " + Key(4) +
         " WHERE hardware_id > 1490");
    // With 1490 matches the top search stops at 1000 while the plain one returns them all; with 10
    // matches both agree. The last argument varies between 0, 1 and 2 without affecting the number
    // of rows.
    ExpectRowCounts({
        {"usp_authentication_hardware_get_by_primary_top(" + Key(5) + ", 0)", 1000},
        {"usp_authentication_hardware_get_by_primary(" + Key(5) + ", 2)", 1490},
        {"usp_authentication_hardware_get_by_primary_top(" + Key(4) + ", 1)", 10},
        {"usp_authentication_hardware_get_by_primary(" + Key(4) + ", 0)", 10},
        {"usp_authentication_hardware_get_by_secondary(" + Key(1) + ", 0)", 750},
        {"usp_authentication_hardware_get_by_secondary(" + Key(3) + ", 0)", 0},
        {"usp_authentication_hardware_get_all_uuids()", 1500},
    });
}

TEST_F(AuthenticationRoutines, HashesMoveSaltsAreReplacedAndRemovesTouchOneTable)
{
    StoreHardware("usp_authentication_hardware_store", 1, "2024-01-01 10:00:00", 1, 1, 1, "a");
    Exec("CALL usp_authentication_device_fingerprint_hash_store(" + Hash(77) + ", 1, " + U(1) +
         ", '2024-01-02 00:00:00')");
    // The same hash arrives with another hardware, so its row must move from hardware 1 to
    // hardware 2. The lookup by hardware 1 then finds nothing, and the table still holds a single
    // row.
    Exec("CALL usp_authentication_device_fingerprint_hash_store(" + Hash(77) + ", 2, " + U(2) +
         ", '2024-01-03 00:00:00')");
    EXPECT_EQ(Rows("CALL usp_authentication_device_fingerprint_hash_get_by_hardware(" + U(1) + ")"), "");
    EXPECT_EQ(Rows("SELECT hardware_id, HEX(hardware_uuid), last_seen FROM "
                   "tbl_authentication_device_fingerprint_hash"),
              "2|" + H(2) + "|2024-01-03 00:00:00");
    EXPECT_EQ(Brix::Testing::ResultRows(
                  m_connection, "CALL usp_authentication_device_fingerprint_hash_load(" + Hash(77) + ", 1)")
                  .size(),
              1u);

    Exec("CALL usp_authentication_device_fingerprint_salt_store(" + U(1) + ", " + U(50) +
         ", '2024-01-02 00:00:00')");
    // Hardware 1 gets a new salt, which replaces salt 50; the old salt must no longer lead to the
    // hardware.
    Exec("CALL usp_authentication_device_fingerprint_salt_store(" + U(1) + ", " + U(51) +
         ", '2024-01-04 00:00:00')");
    EXPECT_EQ(Rows("CALL usp_authentication_device_fingerprint_salt_load_by_salt(" + U(50) + ", 0)"), "");
    EXPECT_EQ(Rows("CALL usp_authentication_device_fingerprint_salt_load_by_hardware(" + U(1) + ")"),
              H(1) + "|" + H(51) + "|2024-01-04 00:00:00");

    Exec("CALL usp_authentication_hardware_remove(" + U(1) + ")");
    // Removing an unknown uuid must pass without an error.
    Exec("CALL usp_authentication_hardware_remove(" + U(9) + ")");
    EXPECT_EQ(Rows("CALL usp_authentication_hardware_get_all_uuids()"), "");
    // Removing the hardware does not cascade: its salt row is still there and has to be removed by
    // its own routine, as does the hash.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt"), "1");
    Exec("CALL usp_authentication_device_fingerprint_salt_remove_by_salt(" + U(51) + ")");
    Exec("CALL usp_authentication_device_fingerprint_hash_remove(" + Hash(77) + ")");
    // Adding both counts lets a single value of 0 show that the two tables are empty.
    EXPECT_EQ(Rows("SELECT (SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_salt) + "
                   "(SELECT COUNT(*) FROM tbl_authentication_device_fingerprint_hash)"),
              "0");
}

TEST_F(AuthenticationRoutines, PredefinedLogTypeRowReturnsToKeyframeOne)
{
    Exec("CALL usp_authentication_update_predefined_log_types()");
    // The key frame row is keyed by the server: without one nothing is written.
    EXPECT_EQ(Rows("SELECT keyframe_no, SourceUuid_id, logtype FROM tbl_log_kf_per_source"), "");
    Exec("INSERT INTO tbl_servers (server_uuid) VALUES (" + U(3) + ")");
    Exec("CALL usp_authentication_update_predefined_log_types()");
    // Puts the counter on a value other than 1, so the next call visibly resets it.
    Exec("UPDATE tbl_log_kf_per_source SET keyframe_no = 7");
    Exec("CALL usp_authentication_update_predefined_log_types()");
    // The second column is a comparison, so its 1 means that the row refers to the id of the one
    // server. A single result row also shows that the repeated calls added none.
    EXPECT_EQ(Rows("SELECT keyframe_no, SourceUuid_id = (SELECT server_id FROM tbl_servers), logtype "
                   "FROM tbl_log_kf_per_source"),
              "1|1|220");
}

TEST_F(AuthenticationRoutines, DevicesAreReplacedByUuidAndListedNewestLoginFirst)
{
    // The login is passed as finished SQL text, quotes included, so that NULL can be given as well
    // as a date.
    const auto store = [&](int device, const std::string& created, const std::string& login)
    {
        Exec("CALL usp_authentication_device_store(" + U(device) + ", " + U(100) + ", '" + created +
             "', 1, " + login + ", 0, 'settings', " + U(200) + ")");
    };
    store(1, "2024-01-01 00:00:00", "'2024-05-01 00:00:00'");
    // Device 1 is stored again with later dates; the load below must show these and the count must
    // not grow.
    store(1, "2024-01-02 00:00:00", "'2024-05-02 00:00:00'");
    store(2, "2024-01-01 00:00:00", "NULL");
    store(3, "2024-01-01 00:00:00", "'2024-06-01 00:00:00'");
    // Neither the update of unknown device 9 nor the removal of unknown device 8 may alter the
    // table, which leaves devices 1, 2 and 3.
    Exec("CALL usp_authentication_device_update(" + U(9) + ", " + U(100) + ", NOW(), 0, NULL, 0, 'x', NULL)");
    Exec("CALL usp_authentication_device_remove(" + U(8) + ")");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_device"), "3");
    // The long settings column comes last, after the master device.
    const std::string one = Rows("CALL usp_authentication_device_load(" + U(1) + ", 0)");
    // The generated id in front of the first "|" is cut off because its value is not part of the
    // check.
    EXPECT_EQ(one.substr(one.find('|')), "|" + H(1) + "|" + H(100) +
                                             "|2024-01-02 00:00:00|1|2024-05-02 00:00:00|0|" + H(200) +
                                             "|73657474696E6773");
    for (int loadType : {1, 2})
        EXPECT_EQ(Rows("CALL usp_authentication_device_load(" + U(1) + ", " + std::to_string(loadType) + ")"),
                  one);
    std::string order;
    // Column 1 holds the device uuid as 32 hex digits, so substr(30) keeps the last two, enough to
    // tell the devices apart. Device 3 logged in in June, device 1 in May, and device 2 never, so
    // its NULL sorts last.
    for (const auto& row : Brix::Testing::ResultRows(
             m_connection, "CALL usp_authentication_device_get_by_hardware(" + U(100) + ")"))
        order += row[1].substr(30) + " ";
    EXPECT_EQ(order, "03 01 02 ");
    EXPECT_EQ(
        Brix::Testing::ResultRows(m_connection, "CALL usp_authentication_load_all_device_uuids()").size(),
        3u);

    Exec("CALL usp_authentication_collision_token_store(" + U(1) + ", " + U(61) + ")");
    // A device has one collision token, so 62 replaces 61.
    Exec("CALL usp_authentication_collision_token_store(" + U(1) + ", " + U(62) + ")");
    EXPECT_EQ(Rows("CALL usp_authentication_collision_token_get_by_device_uuid(" + U(1) + ")"), H(62));
    Exec("CALL usp_authentication_collision_token_remove_by_device_uuid(" + U(1) + ")");
    EXPECT_EQ(Rows("CALL usp_authentication_collision_token_get_by_device_uuid(" + U(1) + ")"), "");
}

TEST_F(AuthenticationRoutines, CredentialsKeepOnePerEntityAndType)
{
    const auto store = [&](int uuid, int type, int entity, int entityType, const char* value)
    {
        Exec("CALL usp_authentication_credential_store(" + U(uuid) + ", " + std::to_string(type) + ", " +
             U(entity) + ", " + std::to_string(entityType) + ", '" + value + "')");
    };
    store(1, 0, 10, 1, "a");
    // Type, entity and entity type equal those of the first store, so no second credential arises:
    // the row keeps uuid 1 and takes the value "b", hex 62. The next two stores differ in type or
    // entity type and add rows.
    store(2, 0, 10, 1, "b");
    store(3, 1, 10, 1, "c");
    store(4, 0, 10, 2, "d");
    // Entity 11 has no credential, and an update must not create one.
    Exec("CALL usp_authentication_credential_update(0, " + U(11) + ", 1, 'none')");
    EXPECT_EQ(Rows("CALL usp_authentication_credential_get_by_uuid(" + U(2) + ")"), "");
    const std::string first = Rows("CALL usp_authentication_credential_get_by_uuid(" + U(1) + ")");
    EXPECT_EQ(first.substr(first.find('|')), "|" + H(1) + "|0|" + H(10) + "|1|62");
    // Uuids 1, 3 and 4 remain for entity 10.
    EXPECT_EQ(Brix::Testing::ResultRows(
                  m_connection, "CALL usp_authentication_credential_get_uuids_by_entity(" + U(10) + ")")
                  .size(),
              3u);
    Exec("CALL usp_authentication_credential_update(0, " + U(10) + ", 2, 'e')");
    // Every stored credential belongs to entity 10, so the routine must return the same rows as a
    // plain read of the table.
    EXPECT_EQ(Rows("CALL usp_authentication_credential_get_authenticators_by_entity(" + U(10) + ") "),
              Rows("SELECT authenticator_uuid, authenticator_type, authenticator_value FROM "
                   "tbl_authentication_credential"));
    EXPECT_EQ(Rows("SELECT authenticator_value FROM tbl_authentication_credential WHERE entity_type = 2"),
              "65");
    Exec("CALL usp_authentication_credential_remove_by_uuid(" + U(1) + ")");
    // The repeated removal must do no harm: of three credentials, two are left.
    Exec("CALL usp_authentication_credential_remove_by_uuid(" + U(1) + ")");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_credential"), "2");
}

TEST_F(AuthenticationRoutines, SessionTokensComeBackWhateverTheirStateAndExpireStrictlyBefore)
{
    const auto store = [&](const char* routine, int uuid, const char* value, const char* expires, int revoked,
                           int entityType)
    {
        Exec(std::string("CALL ") + routine + "(" + U(uuid) + ", '" + value + "', '2024-01-01 00:00:00', '" +
             expires + "', " + std::to_string(revoked) + ", " + U(10) + ", " + std::to_string(entityType) +
             ")");
    };
    store("usp_authentication_session_token_store", 1, "t1", "2024-02-01 00:00:00", 0, 1);
    // Uuid 1 is stored again with a new value, a later expiry and the revoked flag. The token must
    // still be found by uuid and by its new value, while "t1" finds nothing.
    store("usp_authentication_session_token_store", 1, "t1b", "2024-03-01 00:00:00", 1, 1);
    store("usp_authentication_session_token_store", 2, "t2", "2024-02-01 00:00:00", 0, 2);
    store("usp_authentication_session_token_store", 3, "t3", "2024-01-15 00:00:00", 0, 1);
    // An update with unknown uuid 4 must not insert; a limit of 50 below therefore yields three
    // tokens.
    store("usp_authentication_session_token_update", 4, "t4", "2024-01-15 00:00:00", 0, 1);
    const std::string one = Rows("CALL usp_authentication_session_token_get_by_uuid(" + U(1) + ")");
    EXPECT_EQ(one.substr(one.find('|')),
              "|" + H(1) + "|2024-01-01 00:00:00|2024-03-01 00:00:00|1|" + H(10) + "|1|743162");
    EXPECT_EQ(Rows("CALL usp_authentication_session_token_get_by_value('t1b')"), one);
    EXPECT_EQ(Rows("CALL usp_authentication_session_token_get_by_value('t1')"), "");
    ExpectRowCounts({
        {"usp_authentication_session_token_get_by_entity(" + U(10) + ", 1)", 2},
        {"usp_authentication_session_token_get_by_entity(" + U(10) + ", 2)", 1},
        {"usp_authentication_session_token_get_first_tokens(0)", 0},
        {"usp_authentication_session_token_get_first_tokens(2)", 2},
        {"usp_authentication_session_token_get_first_tokens(50)", 3},
    });
    // Token 3 expires on January 15 and goes. Token 2 expires exactly at the given moment and
    // stays, as the comparison is strict; token 1 runs until March.
    Exec("CALL usp_authentication_session_token_remove_by_expiration_date('2024-02-01 00:00:00')");
    EXPECT_EQ(Rows("SELECT HEX(session_token_uuid) FROM tbl_authentication_session_token ORDER BY 1"),
              H(1) + ";" + H(2));
    Exec("CALL usp_authentication_session_token_remove_by_uuid(" + U(2) + ")");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tbl_authentication_session_token"), "1");
}

TEST_F(AuthenticationRoutines, AccessTokensChangeOnlyTheirFlagsAndTheRegisterKeepsTheLatestConnection)
{
    Exec("CALL usp_access_token_store(5, " + U(1) + ", 4, " + U(9) +
         ", 'tok', 3, '2024-01-01 00:00:00', '2025-01-01 00:00:00', 0, 0)");
    // Uuid 1 already exists, so of all these new values only the two final flags are taken over.
    // Id 5, value "tok" and the old dates stay, and "other" cannot be found.
    Exec("CALL usp_access_token_store(6, " + U(1) + ", 7, " + U(8) +
         ", 'other', 8, '2024-06-01 00:00:00', '2026-01-01 00:00:00', 1, 1)");
    EXPECT_EQ(Rows("CALL usp_access_token_get_by_value('tok')"),
              "5|" + H(1) + "|4|" + H(9) + "|3|2024-01-01 00:00:00|2025-01-01 00:00:00|1|1|746F6B");
    EXPECT_EQ(Rows("CALL usp_access_token_get_by_value('other')"), "");
    Exec("CALL usp_access_token_register_store(5, " + U(1) + ", " + U(20) + ", '2024-01-01 00:00:00')");
    // The register row keeps token id 5 from its first store but takes the new entity uuid and
    // connection time.
    Exec("CALL usp_access_token_register_store(6, " + U(1) + ", " + U(21) + ", '2024-01-02 00:00:00')");
    EXPECT_EQ(Rows("SELECT token_id, HEX(entity_uuid), last_connection_time FROM tbl_access_tokens_register"),
              "5|" + H(21) + "|2024-01-02 00:00:00");
}

}  // namespace
