-- Base tables of the server database (Microsoft SQL Server dialect), in
-- batches separated by GO lines. Every batch is idempotent.
IF OBJECT_ID('dbo.tbl_database_version', 'U') IS NULL
CREATE TABLE dbo.tbl_database_version (
	id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
	target_version int NOT NULL,
	process_started datetime NULL,
	process_finished datetime NULL
)
GO
IF OBJECT_ID('dbo.tbl_key_value_pairs', 'U') IS NULL
CREATE TABLE dbo.tbl_key_value_pairs (
	pair_key nvarchar(128) NOT NULL PRIMARY KEY,
	pair_value varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_static_object_changes', 'U') IS NULL
CREATE TABLE dbo.tbl_static_object_changes (
	object_uuid binary(16) NOT NULL PRIMARY KEY,
	transaction_id bigint NOT NULL,
	object_version int NOT NULL,
	user_uuid binary(16) NULL,
	issuer_uuid binary(16) NULL,
	issuer_transaction_id bigint NULL,
	created_transaction_id bigint NULL,
	transaction_timestamp datetime NULL,
	created_timestamp datetime NULL,
	object_type int NULL,
	operation int NULL
)
GO
IF OBJECT_ID('dbo.tbl_static_object_ids', 'U') IS NULL
CREATE TABLE dbo.tbl_static_object_ids (
	object_id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
	object_uuid binary(16) NOT NULL UNIQUE
)
GO
IF OBJECT_ID('dbo.tbl_objects_placement', 'U') IS NULL
CREATE TABLE dbo.tbl_objects_placement (
	object_id int NOT NULL PRIMARY KEY,
	object_uuid binary(16) NOT NULL,
	object_type int NOT NULL,
	object_subtype int NULL,
	group_id int NULL,
	group_uuid binary(16) NULL
)
GO
IF OBJECT_ID('dbo.tbl_replication_last_transaction_id', 'U') IS NULL
CREATE TABLE dbo.tbl_replication_last_transaction_id (
	last_transaction_id bigint NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_replication_local_peer', 'U') IS NULL
CREATE TABLE dbo.tbl_replication_local_peer (
	local_uuid binary(16) NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_replication_realm_uuid', 'U') IS NULL
CREATE TABLE dbo.tbl_replication_realm_uuid (
	realm_uuid nchar(36) NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_replication_id_list', 'U') IS NULL
CREATE TABLE dbo.tbl_replication_id_list (
	agent_uuid binary(16) NOT NULL PRIMARY KEY,
	last_replication_id bigint NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_replication_log_filter', 'U') IS NULL
CREATE TABLE dbo.tbl_replication_log_filter (
	realm_uuid binary(16) NOT NULL,
	log_type int NOT NULL,
	log_severity int NOT NULL,
	log_is_important int NOT NULL,
	PRIMARY KEY (realm_uuid, log_type, log_severity)
)
GO
IF OBJECT_ID('dbo.tbl_configuration', 'U') IS NULL
CREATE TABLE dbo.tbl_configuration (
	config_data varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_wakeup', 'U') IS NULL
CREATE TABLE dbo.tbl_wakeup (
	[uuid] binary(16) NOT NULL PRIMARY KEY,
	[counter] bigint NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_log_keyframes', 'U') IS NULL
CREATE TABLE dbo.tbl_log_keyframes (
	logtype int NOT NULL PRIMARY KEY,
	keyframe bigint NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_log_snapshot_maxcsn', 'U') IS NULL
CREATE TABLE dbo.tbl_log_snapshot_maxcsn (
	LogType int NOT NULL PRIMARY KEY,
	maxCSN bigint NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_servers', 'U') IS NULL
CREATE TABLE dbo.tbl_servers (
	server_id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
	server_uuid binary(16) NOT NULL UNIQUE,
	server_identificator nvarchar(1024) NULL,
	server_comment nvarchar(1024) NULL,
	server_mask nvarchar(1024) NULL
)
GO
IF OBJECT_ID('dbo.tbl_log_kf_per_source', 'U') IS NULL
CREATE TABLE dbo.tbl_log_kf_per_source (
	SourceUuid_id int NOT NULL,
	logtype int NOT NULL,
	keyframe_no bigint NOT NULL,
	CONSTRAINT PK_tbl_log_kf_per_source PRIMARY KEY (SourceUuid_id, logtype)
)
GO
IF OBJECT_ID('dbo.tbl_changes', 'U') IS NULL
CREATE TABLE dbo.tbl_changes (
	change_id bigint NOT NULL PRIMARY KEY,
	log_type int NOT NULL,
	created_at datetime NOT NULL,
	objects_count int NOT NULL,
	objects_blob varbinary(max) NOT NULL
)
GO
IF NOT EXISTS (SELECT 1 FROM dbo.tbl_replication_last_transaction_id)
	INSERT INTO dbo.tbl_replication_last_transaction_id (last_transaction_id) VALUES (0)
GO

