IF OBJECT_ID('dbo.tbl_client_task_plans', 'U') IS NULL
CREATE TABLE dbo.tbl_client_task_plans (
	sourceuuid_id int NOT NULL,
	task_id int NOT NULL,
	trigger_id int NOT NULL,
	is_trigger_alive int NOT NULL,
	CONSTRAINT ux_client_task_plans UNIQUE (sourceuuid_id, trigger_id),
	INDEX ix_client_task_plans_task (task_id),
	INDEX ix_client_task_plans_trigger (trigger_id)
)
GO
IF OBJECT_ID('dbo.tbl_client_task_aggr', 'U') IS NULL
CREATE TABLE dbo.tbl_client_task_aggr (
	sourceuuid_id int NOT NULL,
	task_id int NOT NULL,
	is_running int NOT NULL DEFAULT 0,
	is_successfully_finished int NOT NULL DEFAULT 0,
	is_finished_with_error int NOT NULL DEFAULT 0,
	is_planned int NOT NULL DEFAULT 0,
	progress bigint NULL,
	occurred datetime NULL,
	sequence_no bigint NULL,
	CONSTRAINT ux_client_task_aggr UNIQUE (sourceuuid_id, task_id),
	INDEX ix_client_task_aggr_task (task_id)
)
GO
IF OBJECT_ID('dbo.tbl_etl_event_csn', 'U') IS NULL
CREATE TABLE dbo.tbl_etl_event_csn (
	plan_name nvarchar(256) NOT NULL,
	table_name nvarchar(256) NOT NULL,
	last_csn bigint NULL,
	PRIMARY KEY (plan_name, table_name)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_triggers_internal', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_triggers_internal (
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_type int NOT NULL,
	trigger_name nvarchar(1024) NOT NULL,
	trigger_description nvarchar(1024) NOT NULL,
	trigger_is_valid int NOT NULL DEFAULT 1,
	trigger_invalid_reason bigint NOT NULL DEFAULT -1
)
GO
IF OBJECT_ID('dbo.tbl_objects_acl', 'U') IS NULL
CREATE TABLE dbo.tbl_objects_acl (
	object_id int NOT NULL,
	object_uuid binary(16) NULL,
	object_type int NOT NULL,
	group_id int NULL,
	group_uuid binary(16) NULL,
	hierarchy_start int NOT NULL DEFAULT -1,
	hierarchy_end int NOT NULL DEFAULT -1,
	user_uuid binary(16) NOT NULL,
	read_access int NOT NULL DEFAULT 0,
	use_access int NOT NULL DEFAULT 0,
	write_access int NOT NULL DEFAULT 0,
	PRIMARY KEY (object_id, user_uuid),
	INDEX ix_objects_acl_user_object (user_uuid, object_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_removed_objects', 'U') IS NULL
CREATE TABLE dbo.tbl_removed_objects (
	id bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
	sourceuuid_id int NOT NULL,
	object_type int NOT NULL,
	processed int NOT NULL DEFAULT 0,
	INDEX ix_removed_objects_object (sourceuuid_id, object_type, processed)
)
GO
