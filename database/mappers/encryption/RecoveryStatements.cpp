/*
 * Holds the SQL for the recovery password and recovery data tables as pairs of SQL Server and
 * MySQL text, of which CRecoveryStatement::For picks one by database type. Both texts of a pair
 * must bind the same placeholders and select the same columns in the same order, because an OTL
 * stream passes values by position. The row id, not the occurred column, decides which row counts
 * as newest. Bind types stand in the text itself: a device uuid is 16 raw bytes and the material
 * is a raw_long.
 */
#include "database/mappers/encryption/RecoveryStatements.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::RecoveryStatements
{

// The MySQL texts keep the column of spaces where the other dialect has its
// schema prefix or TOP clause.

const CRecoveryStatement kStorePassword{
    "INSERT INTO dbo.tbl_encryption_recovery_passwords (occurred, device_uuid, device_identifier, "
    "password_index, password_data) VALUES (:p1<timestamp>, :p2<raw[16]>, :p3<char[128]>, :p4<char[128]>, "
    ":p5<raw_long>);",
    "INSERT INTO     tbl_encryption_recovery_passwords (occurred, device_uuid, device_identifier, "
    "password_index, password_data) VALUES (:p1<timestamp>, :p2<raw[16]>, :p3<char[128]>, :p4<char[128]>, "
    ":p5<raw_long>);"};

// Has no password_index column, so the material is bind 4 here and bind 5 in kStorePassword.
const CRecoveryStatement kStoreData{
    "INSERT INTO dbo.tbl_encryption_recovery_data (occurred, device_uuid, device_identifier, recovery_data) "
    "VALUES (:p1<timestamp>, :p2<raw[16]>, :p3<char[128]>, :p4<raw_long>);",
    "INSERT INTO     tbl_encryption_recovery_data (occurred, device_uuid, device_identifier, recovery_data) "
    "VALUES (:p1<timestamp>, :p2<raw[16]>, :p3<char[128]>, :p4<raw_long>);"};

// The limit of 1000 applies in the database, before the caller's rights are looked at, so rows the
// user may not see use it up too.
const CRecoveryStatement kPasswordsForComputer{
    "SELECT TOP 1000 device_uuid, device_identifier, password_index, password_data FROM "
    "dbo.tbl_encryption_recovery_passwords WHERE device_uuid=:p1<raw[16]> ORDER BY id DESC;",
    "SELECT          device_uuid, device_identifier, password_index, password_data FROM     "
    "tbl_encryption_recovery_passwords WHERE device_uuid=:p1<raw[16]> ORDER BY id DESC LIMIT 1000;"};

// One workstation ID may belong to several computers, and their rows share the limit of 1000.
const CRecoveryStatement kPasswordsForWorkstation{
    "SELECT TOP 1000 device_uuid, device_identifier, password_index, password_data FROM "
    "dbo.tbl_encryption_recovery_passwords WHERE device_identifier=:p1<char[128]> ORDER BY id DESC;",
    "SELECT          device_uuid, device_identifier, password_index, password_data FROM     "
    "tbl_encryption_recovery_passwords WHERE device_identifier=:p1<char[128]> ORDER BY id DESC LIMIT 1000;"};

// The inner select finds the highest id of each pair of identifier and uuid, and the join fetches
// those rows. With ids 1 and 2 for one pair and id 3 for the same computer under a new identifier,
// rows 2 and 3 come back. They come oldest first, and occurred is the first column, unlike in the
// reads by computer or workstation.
const CRecoveryStatement kLatestPasswords{
    "SELECT occurred, device_uuid, device_identifier, password_index, password_data FROM "
    "dbo.tbl_encryption_recovery_passwords JOIN (SELECT MAX(id) AS max_id FROM "
    "dbo.tbl_encryption_recovery_passwords GROUP BY device_identifier, device_uuid) AS mxs ON id=mxs.max_id "
    "ORDER BY ID;",
    "SELECT occurred, device_uuid, device_identifier, password_index, password_data FROM     "
    "tbl_encryption_recovery_passwords JOIN (SELECT MAX(id) AS max_id FROM     "
    "tbl_encryption_recovery_passwords GROUP BY device_identifier, device_uuid) AS mxs ON id=mxs.max_id "
    "ORDER BY ID;"};

// Gives at most one row, the computer's highest id, whatever identifier it was stored under.
const CRecoveryStatement kDataForComputer{
    "SELECT TOP 1 device_uuid, device_identifier, recovery_data FROM dbo.tbl_encryption_recovery_data WHERE "
    "device_uuid=:p1<raw[16]> ORDER BY id DESC;",
    "SELECT device_uuid, device_identifier, recovery_data FROM tbl_encryption_recovery_data WHERE "
    "device_uuid=:p1<raw[16]> ORDER BY id DESC LIMIT 1;"};

// HAVING can test device_identifier because it is a grouping column. The result is one row for
// each computer stored under that workstation ID, newest first.
const CRecoveryStatement kDataForWorkstation{
    "SELECT device_uuid, device_identifier, recovery_data FROM dbo.tbl_encryption_recovery_data JOIN (SELECT "
    "MAX(id) AS max_id FROM dbo.tbl_encryption_recovery_data GROUP BY device_identifier, device_uuid HAVING "
    "device_identifier=:p1<char[128]>) AS mxs ON id=mxs.max_id ORDER BY ID DESC;",
    "SELECT device_uuid, device_identifier, recovery_data FROM     tbl_encryption_recovery_data JOIN (SELECT "
    "MAX(id) AS max_id FROM     tbl_encryption_recovery_data GROUP BY device_identifier, device_uuid HAVING "
    "device_identifier=:p1<char[128]>) AS mxs ON id=mxs.max_id ORDER BY ID DESC;"};

// Works as kLatestPasswords does, without the password_index column.
const CRecoveryStatement kLatestData{
    "SELECT occurred, device_uuid, device_identifier, recovery_data FROM dbo.tbl_encryption_recovery_data "
    "JOIN (SELECT MAX(id) AS max_id FROM dbo.tbl_encryption_recovery_data GROUP BY device_identifier, "
    "device_uuid) AS mxs ON id=mxs.max_id ORDER BY ID;",
    "SELECT occurred, device_uuid, device_identifier, recovery_data FROM     tbl_encryption_recovery_data "
    "JOIN (SELECT MAX(id) AS max_id FROM     tbl_encryption_recovery_data GROUP BY device_identifier, "
    "device_uuid) AS mxs ON id=mxs.max_id ORDER BY ID;"};

// A computer stored under two identifiers gives two rows. There is no ORDER BY, so callers can't
// rely on an order.
const CRecoveryStatement kDistinctDataIds{
    "SELECT DISTINCT device_uuid, device_identifier FROM dbo.tbl_encryption_recovery_data;",
    "SELECT DISTINCT device_uuid, device_identifier FROM tbl_encryption_recovery_data;"};

const CRecoveryStatement kDistinctPasswordIds{
    "SELECT DISTINCT device_uuid, device_identifier FROM dbo.tbl_encryption_recovery_passwords;",
    "SELECT DISTINCT device_uuid, device_identifier FROM tbl_encryption_recovery_passwords;"};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::RecoveryStatements
