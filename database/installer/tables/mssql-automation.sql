-- Client and server tasks and triggers of the automation, with their
-- references, relations, metadata and run-time state (Microsoft SQL Server
-- dialect). The unique keys keep two transactions that store the same new
-- object from creating two rows.
IF OBJECT_ID('dbo.tbl_automation_client_tasks', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_tasks (
	task_id int NOT NULL PRIMARY KEY,
	task_uuid binary(16) NOT NULL,
	task_type int NULL,
	task_name nvarchar(1024) NULL,
	task_description nvarchar(1024) NULL,
	task_origin int NULL,
	removed int NOT NULL DEFAULT 0,
	task_configuration_hash nchar(40) NULL,
	task_configuration varbinary(max) NULL,
	task_is_valid int NOT NULL DEFAULT 1,
	task_invalid_reason bigint NOT NULL DEFAULT -1,
	CONSTRAINT ux_automation_client_tasks_uuid UNIQUE (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_task_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_task_repository_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	reference_type int NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(125) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_client_task_repository_references_task_id (task_id),
	INDEX ix_client_task_repository_references_task_uuid (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_task_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_task_so_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	INDEX ix_client_task_so_references_task_uuid (task_uuid),
	INDEX ix_client_task_so_references_so_uuid (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_trigger_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_groups (
	trigger_group_id int NOT NULL,
	trigger_group_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_group_description nvarchar(1024) NULL,
	trigger_group_type int NULL,
	task_id int NULL,
	task_uuid binary(16) NOT NULL,
	removed int NOT NULL DEFAULT 0,
	has_expiration int NOT NULL DEFAULT 0,
	expiration_is_utc int NOT NULL DEFAULT 1,
	expiration datetime NULL,
	expiration_max_utc datetime NULL,
	trigger_group_configuration varbinary(max) NULL,
	unprocessed_targets varbinary(max) NULL,
	target_computers_count int NOT NULL DEFAULT 0,
	target_static_groups_count int NOT NULL DEFAULT 0,
	target_dynamic_groups_count int NOT NULL DEFAULT 0,
	target_set_counter bigint NOT NULL DEFAULT 0,
	INDEX ix_automation_client_trigger_groups_id (trigger_group_id),
	INDEX ix_automation_client_trigger_groups_task (task_id),
	INDEX ix_automation_client_trigger_groups_task_uuid (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_triggers', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_triggers (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_group_id int NULL,
	trigger_group_uuid binary(16) NULL,
	so_type int NULL,
	trigger_type int NULL,
	task_id int NULL,
	task_uuid binary(16) NULL,
	target_id int NULL,
	target_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_automation_client_triggers_group (trigger_group_id),
	INDEX ix_automation_client_triggers_target (target_uuid),
	INDEX ix_automation_client_triggers_task (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_trigger_group_plan_targets', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_group_plan_targets (
	trigger_group_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_group_targets varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_tasks', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_tasks (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL PRIMARY KEY,
	task_type int NULL,
	task_name nvarchar(1024) NULL,
	task_description nvarchar(1024) NULL,
	user_id int NULL,
	user_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	task_configuration varbinary(max) NULL,
	task_is_valid int NOT NULL DEFAULT 1,
	task_invalid_reason bigint NOT NULL DEFAULT -1,
	INDEX ix_automation_server_tasks_id (task_id),
	INDEX ix_automation_server_tasks_user (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_metadata', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_metadata (
	task_id int NULL,
	task_uuid binary(16) NOT NULL PRIMARY KEY,
	report_names nvarchar(1024) NULL,
	mail_recipients nvarchar(1024) NULL,
	file_system_path nvarchar(255) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_trigger_relations', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_trigger_relations (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	CONSTRAINT ux_server_task_trigger_relations UNIQUE (task_uuid, trigger_uuid, task_id, trigger_id),
	INDEX ix_server_task_trigger_relations_task_id (task_id),
	INDEX ix_server_task_trigger_relations_trigger_id (trigger_id),
	INDEX ix_server_task_trigger_relations_trigger_uuid (trigger_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_so_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	CONSTRAINT ux_server_task_so_references UNIQUE (task_uuid, so_uuid, task_id),
	INDEX ix_server_task_so_references_so_uuid (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_repository_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	reference_type int NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(125) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_server_task_repository_references_task_id (task_id),
	INDEX ix_server_task_repository_references_task_uuid (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_triggers', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_triggers (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_type int NULL,
	trigger_name nvarchar(1024) NULL,
	trigger_description nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	trigger_configuration varbinary(max) NULL,
	is_enabled int NOT NULL DEFAULT 1,
	trigger_is_valid int NOT NULL DEFAULT 1,
	trigger_invalid_reason bigint NOT NULL DEFAULT -1,
	INDEX ix_automation_server_triggers_id (trigger_id)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_states', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_states (
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_enabled int NULL,
	trigger_state varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_states_cardinalities', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_states_cardinalities (
	sample_id int NOT NULL IDENTITY(1,1) PRIMARY KEY,
	trigger_uuid binary(16) NOT NULL,
	group_uuid binary(16) NOT NULL,
	occurred bigint NOT NULL,
	group_cardinality int NULL,
	CONSTRAINT ux_server_trigger_cardinalities UNIQUE (trigger_uuid, group_uuid, occurred)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_metadata', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_metadata (
	trigger_id int NULL,
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	description nvarchar(512) NULL,
	time_specification nvarchar(255) NULL,
	trigger_metadata_configuration nvarchar(4000) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_so_references (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	CONSTRAINT ux_server_trigger_so_references UNIQUE (trigger_uuid, so_uuid, trigger_id),
	INDEX ix_server_trigger_so_references_so_uuid (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_repository_references (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	reference_type int NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(125) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_server_trigger_repository_references_trigger_id (trigger_id),
	INDEX ix_server_trigger_repository_references_trigger_uuid (trigger_uuid)
)
GO
