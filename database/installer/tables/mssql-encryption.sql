-- Full-disk-encryption recovery material that managed computers report
-- (Microsoft SQL Server dialect): recovery passwords with their index and
-- recovery data blocks, each with the computer uuid and workstation ID.
-- Rows are only added; the latest row of a (workstation ID, uuid) pair is
-- the one with the highest id. The values are stored exactly as handed in.
IF OBJECT_ID('dbo.tbl_encryption_recovery_passwords', 'U') IS NULL
CREATE TABLE dbo.tbl_encryption_recovery_passwords (
	id bigint NOT NULL IDENTITY(1,1) PRIMARY KEY,
	occurred datetime2(0) NOT NULL,
	device_uuid binary(16) NOT NULL,
	device_identifier nvarchar(128) NULL,
	password_index nvarchar(128) NULL,
	password_data varbinary(max) NULL,
	INDEX ix_encryption_recovery_passwords_device (device_uuid),
	INDEX ix_encryption_recovery_passwords_identifier (device_identifier, device_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_encryption_recovery_data', 'U') IS NULL
CREATE TABLE dbo.tbl_encryption_recovery_data (
	id bigint NOT NULL IDENTITY(1,1) PRIMARY KEY,
	occurred datetime2(0) NOT NULL,
	device_uuid binary(16) NOT NULL,
	device_identifier nvarchar(128) NULL,
	recovery_data varbinary(max) NULL,
	INDEX ix_encryption_recovery_data_device (device_uuid),
	INDEX ix_encryption_recovery_data_identifier (device_identifier, device_uuid)
)
GO
