-- Computers, groups, client and server automation, policies, certificates,
-- console users and access rights (Microsoft SQL Server dialect).
IF OBJECT_ID('dbo.tbl_computers', 'U') IS NULL
CREATE TABLE dbo.tbl_computers (
	computer_id int NOT NULL PRIMARY KEY,
	computer_uuid binary(16) NOT NULL,
	parent_id int NULL,
	parent_uuid binary(16) NULL,
	computer_name nvarchar(1024) NULL,
	computer_comment nvarchar(1024) NULL,
	muted int NOT NULL DEFAULT 0,
	removed int NOT NULL DEFAULT 0,
	computer_type int NULL,
	CONSTRAINT ux_computers_uuid UNIQUE (computer_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_static_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_static_groups (
	group_id int NOT NULL PRIMARY KEY,
	group_uuid binary(16) NOT NULL,
	parent_id int NULL,
	parent_uuid binary(16) NULL,
	group_name nvarchar(1024) NULL,
	group_comment nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_static_groups_uuid UNIQUE (group_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_dynamic_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_dynamic_groups (
	group_id int NOT NULL PRIMARY KEY,
	group_uuid binary(16) NOT NULL,
	parent_id int NULL,
	parent_uuid binary(16) NULL,
	group_order int NOT NULL DEFAULT 0,
	group_name nvarchar(1024) NULL,
	group_comment nvarchar(1024) NULL,
	template_id int NULL,
	template_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_dynamic_groups_uuid UNIQUE (group_uuid),
	INDEX ix_dynamic_groups_template (template_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_dynamic_group_templates', 'U') IS NULL
CREATE TABLE dbo.tbl_dynamic_group_templates (
	template_id int NOT NULL PRIMARY KEY,
	template_uuid binary(16) NOT NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_dynamic_group_templates_uuid UNIQUE (template_uuid)
)
GO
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
IF OBJECT_ID('dbo.tbl_automation_client_trigger_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_groups (
	trigger_group_id int NOT NULL PRIMARY KEY,
	trigger_group_uuid binary(16) NOT NULL,
	trigger_group_description nvarchar(1024) NULL,
	trigger_group_type int NULL,
	task_id int NULL,
	task_uuid binary(16) NULL,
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
	CONSTRAINT ux_automation_client_trigger_groups_uuid UNIQUE (trigger_group_uuid),
	INDEX ix_automation_client_trigger_groups_task (task_id)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_trigger_group_plan_targets', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_group_plan_targets (
	trigger_group_uuid binary(16) NOT NULL,
	target_uuid binary(16) NOT NULL,
	PRIMARY KEY (trigger_group_uuid, target_uuid)
)
GO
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
IF OBJECT_ID('dbo.tbl_automation_server_triggers', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_triggers (
	trigger_id int NOT NULL PRIMARY KEY,
	trigger_uuid binary(16) NOT NULL,
	trigger_type int NULL,
	trigger_name nvarchar(1024) NULL,
	trigger_description nvarchar(1024) NULL,
	trigger_configuration varbinary(max) NULL,
	removed int NOT NULL DEFAULT 0,
	is_enabled int NOT NULL DEFAULT 1,
	trigger_is_valid int NOT NULL DEFAULT 1,
	trigger_invalid_reason bigint NOT NULL DEFAULT -1,
	CONSTRAINT ux_automation_server_triggers_uuid UNIQUE (trigger_uuid)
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
IF OBJECT_ID('dbo.tbl_automation_server_tasks', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_tasks (
	task_id int NOT NULL PRIMARY KEY,
	task_uuid binary(16) NOT NULL,
	task_type int NULL,
	task_name nvarchar(1024) NULL,
	task_description nvarchar(1024) NULL,
	user_id int NULL,
	user_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	task_is_valid int NOT NULL DEFAULT 1,
	task_invalid_reason bigint NOT NULL DEFAULT -1,
	CONSTRAINT ux_automation_server_tasks_uuid UNIQUE (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_trigger_relations', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_trigger_relations (
	task_id int NOT NULL,
	trigger_id int NOT NULL,
	PRIMARY KEY (task_id, trigger_id),
	INDEX ix_automation_server_task_trigger_relations_trigger (trigger_id)
)
GO
IF OBJECT_ID('dbo.tbl_objects_acl', 'U') IS NULL
CREATE TABLE dbo.tbl_objects_acl (
	object_id int NOT NULL,
	object_type int NOT NULL,
	user_uuid binary(16) NOT NULL,
	group_uuid binary(16) NULL,
	read_access int NOT NULL DEFAULT 0,
	use_access int NOT NULL DEFAULT 0,
	write_access int NOT NULL DEFAULT 0,
	PRIMARY KEY (object_id, user_uuid),
	INDEX ix_objects_acl_user (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_security_users', 'U') IS NULL
CREATE TABLE dbo.tbl_security_users (
	user_id int NOT NULL PRIMARY KEY,
	user_uuid binary(16) NOT NULL,
	user_login nvarchar(1024) NULL,
	user_full_name nvarchar(1024) NULL,
	native int NOT NULL DEFAULT 1,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_security_users_uuid UNIQUE (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_policies', 'U') IS NULL
CREATE TABLE dbo.tbl_policies (
	policy_id int NOT NULL PRIMARY KEY,
	policy_uuid binary(16) NOT NULL,
	policy_name nvarchar(1024) NULL,
	policy_description nvarchar(1024) NULL,
	policy_product nvarchar(255) NULL,
	removed int NOT NULL DEFAULT 0,
	is_locked int NOT NULL DEFAULT 0,
	envelope_for int NOT NULL DEFAULT 0,
	target_hash binary(32) NULL,
	CONSTRAINT ux_policies_uuid UNIQUE (policy_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_policies_relations', 'U') IS NULL
CREATE TABLE dbo.tbl_policies_relations (
	relation_id int NOT NULL PRIMARY KEY,
	relation_uuid binary(16) NOT NULL,
	relation_type int NULL,
	parent_id int NULL,
	parent_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_policies_relations_uuid UNIQUE (relation_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_policies_associations', 'U') IS NULL
CREATE TABLE dbo.tbl_policies_associations (
	relation_id int NOT NULL,
	policy_id int NOT NULL,
	policy_uuid binary(16) NULL,
	priority int NOT NULL DEFAULT 0,
	assignment_uuid binary(16) NULL,
	PRIMARY KEY (relation_id, policy_id),
	INDEX ix_policies_associations_policy (policy_id)
)
GO
IF OBJECT_ID('dbo.tbl_exclusions', 'U') IS NULL
CREATE TABLE dbo.tbl_exclusions (
	exclusion_id int NOT NULL PRIMARY KEY,
	exclusion_uuid binary(16) NOT NULL,
	criteria varbinary(max) NULL,
	description nvarchar(1024) NULL,
	policy_id int NULL,
	policy_uuid binary(16) NULL,
	CONSTRAINT ux_exclusions_uuid UNIQUE (exclusion_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_certification_authorities', 'U') IS NULL
CREATE TABLE dbo.tbl_certification_authorities (
	authority_id int NOT NULL PRIMARY KEY,
	authority_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0
)
GO
IF OBJECT_ID('dbo.tbl_certificates', 'U') IS NULL
CREATE TABLE dbo.tbl_certificates (
	certificate_id int NOT NULL PRIMARY KEY,
	certificate_uuid binary(16) NULL,
	certificate_issuer_id int NULL,
	certificate_serial_number nvarchar(255) NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_certificates_serial_number (certificate_serial_number)
)
GO
