-- Authentication store: hardware records, fingerprints, devices, collision
-- tokens, credentials, session, access and refresh tokens (Microsoft SQL Server dialect).
IF OBJECT_ID('dbo.tbl_authentication_hardware', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_hardware (
	hardware_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	hardware_uuid binary(16) NOT NULL,
	created_at datetime NULL,
	search_key_primary binary(20) NULL,
	search_key_secondary binary(20) NULL,
	reliability int NOT NULL DEFAULT 0,
	is_malformed int NOT NULL DEFAULT 0,
	fingerprint_blob varbinary(max) NULL,
	CONSTRAINT ux_authentication_hardware_uuid UNIQUE (hardware_uuid),
	INDEX ix_authentication_hardware_primary (search_key_primary),
	INDEX ix_authentication_hardware_secondary (search_key_secondary)
)
GO
IF OBJECT_ID('dbo.tbl_authentication_device_fingerprint_hash', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_device_fingerprint_hash (
	hash_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	[hash] binary(32) NOT NULL,
	hardware_id int NULL,
	hardware_uuid binary(16) NULL,
	last_seen datetime NULL,
	CONSTRAINT ux_authentication_fingerprint_hash UNIQUE ([hash]),
	INDEX ix_authentication_fingerprint_hash_hardware (hardware_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_authentication_device_fingerprint_salt', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_device_fingerprint_salt (
	hardware_uuid binary(16) NOT NULL PRIMARY KEY,
	salt binary(16) NULL,
	last_seen datetime NULL,
	INDEX ix_authentication_fingerprint_salt_salt (salt)
)
GO
IF OBJECT_ID('dbo.tbl_authentication_device', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_device (
	device_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	device_uuid binary(16) NOT NULL,
	hardware_uuid binary(16) NULL,
	created_at datetime NULL,
	is_master int NOT NULL DEFAULT 0,
	last_login datetime NULL,
	is_hardware_malformed int NOT NULL DEFAULT 0,
	master_settings varbinary(max) NULL,
	master_device_uuid binary(16) NULL,
	CONSTRAINT ux_authentication_device_uuid UNIQUE (device_uuid),
	INDEX ix_authentication_device_hardware (hardware_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_authentication_collision_token', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_collision_token (
	device_uuid binary(16) NOT NULL PRIMARY KEY,
	collision_token binary(16) NULL
)
GO
IF OBJECT_ID('dbo.tbl_authentication_credential', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_credential (
	authenticator_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	authenticator_uuid binary(16) NOT NULL,
	authenticator_type int NOT NULL,
	entity_uuid binary(16) NOT NULL,
	entity_type int NOT NULL,
	authenticator_value varbinary(max) NULL,
	CONSTRAINT ux_authentication_credential_uuid UNIQUE (authenticator_uuid),
	CONSTRAINT ux_authentication_credential_entity UNIQUE (entity_uuid, entity_type, authenticator_type)
)
GO
IF OBJECT_ID('dbo.tbl_authentication_session_token', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_session_token (
	session_token_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	session_token_uuid binary(16) NOT NULL,
	token_value varbinary(max) NULL,
	issued_at datetime NULL,
	expiration_date datetime NULL,
	is_revoked int NOT NULL DEFAULT 0,
	entity_uuid binary(16) NULL,
	entity_type int NULL,
	CONSTRAINT ux_authentication_session_token_uuid UNIQUE (session_token_uuid),
	INDEX ix_authentication_session_token_entity (entity_uuid, entity_type),
	INDEX ix_authentication_session_token_expiration (expiration_date)
)
GO
IF OBJECT_ID('dbo.tbl_access_tokens', 'U') IS NULL
CREATE TABLE dbo.tbl_access_tokens (
	token_id int NOT NULL,
	token_uuid binary(16) NOT NULL PRIMARY KEY,
	parent_id int NULL,
	parent_uuid binary(16) NULL,
	token_value varbinary(max) NULL,
	audience int NULL,
	issued_at datetime NULL,
	expiration_date datetime NULL,
	revoked int NOT NULL DEFAULT 0,
	removed int NOT NULL DEFAULT 0
)
GO
IF OBJECT_ID('dbo.tbl_access_tokens_register', 'U') IS NULL
CREATE TABLE dbo.tbl_access_tokens_register (
	token_id int NULL,
	token_uuid binary(16) NOT NULL PRIMARY KEY,
	entity_uuid binary(16) NULL,
	last_connection_time datetime NULL
)
GO
-- Console refresh tokens: only the SHA-256 digest of a token is kept. The
-- text columns hold what their bind variables allow (char[32], char[1024]).
IF OBJECT_ID('dbo.tbl_authentication_refresh_token_data', 'U') IS NULL
CREATE TABLE dbo.tbl_authentication_refresh_token_data (
	user_uuid binary(16) NOT NULL,
	session_uuid binary(16) NOT NULL,
	token_hash binary(32) NOT NULL,
	creation_time datetime NOT NULL,
	expiration_time datetime NOT NULL,
	locale nvarchar(31) NULL,
	connected_from nvarchar(1023) NULL,
	user_agent nvarchar(1023) NULL,
	two_factor_auth_performed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_authentication_refresh_token_hash UNIQUE (token_hash),
	INDEX ix_authentication_refresh_token_user_expiration (user_uuid, expiration_time)
)
GO
