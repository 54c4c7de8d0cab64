-- Base tables of the configuration objects that the stored routines load and
-- store: groups, computers, dashboards, report templates, policies, console
-- accounts and permissions, certificates, automation tasks and triggers
-- (Microsoft SQL Server dialect). Every batch is idempotent.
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
	template_name nvarchar(1024) NULL,
	template_comment nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	template_definition varbinary(max) NULL,
	template_time_filter varbinary(max) NULL,
	CONSTRAINT ux_dynamic_group_templates_uuid UNIQUE (template_uuid)
)
GO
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
IF OBJECT_ID('dbo.tbl_dashboards', 'U') IS NULL
CREATE TABLE dbo.tbl_dashboards (
	dashboards_id int NOT NULL PRIMARY KEY,
	dashboards_uuid binary(16) NOT NULL,
	user_uuid binary(16) NULL,
	dashboards_data varbinary(max) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_dashboards_uuid UNIQUE (dashboards_uuid),
	INDEX ix_dashboards_user (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_dashboards_default', 'U') IS NULL
CREATE TABLE dbo.tbl_dashboards_default (
	dashboards_data varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_report_templates', 'U') IS NULL
CREATE TABLE dbo.tbl_report_templates (
	template_id int NOT NULL,
	template_uuid binary(16) NOT NULL PRIMARY KEY,
	category_uuid binary(16) NULL,
	template_name nvarchar(1024) NULL,
	template_comment nvarchar(1024) NULL,
	template_charttype int NULL,
	removed int NOT NULL DEFAULT 0,
	template_data varbinary(max) NULL,
	INDEX ix_report_templates_category (category_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_report_template_categories', 'U') IS NULL
CREATE TABLE dbo.tbl_report_template_categories (
	category_id int NOT NULL,
	category_uuid binary(16) NOT NULL PRIMARY KEY,
	category_name nvarchar(1024) NULL,
	category_comment nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0
)
GO
IF OBJECT_ID('dbo.tbl_policies', 'U') IS NULL
CREATE TABLE dbo.tbl_policies (
	policy_id int NOT NULL PRIMARY KEY,
	policy_uuid binary(16) NOT NULL,
	policy_name nvarchar(1024) NULL,
	policy_description nvarchar(1024) NULL,
	policy_product nvarchar(255) NULL,
	policy_data varbinary(max) NULL,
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
	CONSTRAINT ux_policies_relations_uuid UNIQUE (relation_uuid),
	INDEX ix_policies_relations_parent (parent_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_policies_associations', 'U') IS NULL
CREATE TABLE dbo.tbl_policies_associations (
	relation_id int NOT NULL,
	relation_uuid binary(16) NULL,
	policy_id int NOT NULL,
	policy_uuid binary(16) NULL,
	priority int NOT NULL DEFAULT 0,
	assignment_uuid binary(16) NULL,
	INDEX ix_policies_associations_relation (relation_id),
	INDEX ix_policies_associations_policy (policy_uuid),
	INDEX ix_policies_associations_policy_id (policy_id)
)
GO
IF OBJECT_ID('dbo.tbl_security_users', 'U') IS NULL
CREATE TABLE dbo.tbl_security_users (
	user_id int NOT NULL PRIMARY KEY,
	user_uuid binary(16) NOT NULL,
	user_login nvarchar(1024) NULL,
	user_comment nvarchar(1024) NULL,
	user_full_name nvarchar(1024) NULL,
	user_email nvarchar(1024) NULL,
	user_phone nvarchar(1024) NULL,
	password_change_timestamp datetime NULL,
	native int NOT NULL DEFAULT 1,
	auto_logout_time_in_minutes int NULL,
	change_password_on_next_logon int NOT NULL DEFAULT 0,
	password_expiration_interval_in_days int NULL,
	disabled int NOT NULL DEFAULT 0,
	two_factor_auth_enabled int NOT NULL DEFAULT 0,
	two_factor_auth_type int NOT NULL DEFAULT 0,
	two_factor_auth_is_locked int NOT NULL DEFAULT 0,
	two_factor_auth_app_link nvarchar(1024) NULL,
	home_group_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	user_password_hash varbinary(max) NULL,
	user_password_salt varbinary(max) NULL,
	user_state varbinary(max) NULL,
	two_factor_auth_state varbinary(max) NULL,
	CONSTRAINT ux_security_users_uuid UNIQUE (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_security_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_security_groups (
	group_id int NOT NULL PRIMARY KEY,
	group_uuid binary(16) NOT NULL,
	group_name nvarchar(1024) NULL,
	group_comment nvarchar(1024) NULL,
	group_email nvarchar(1024) NULL,
	group_phone nvarchar(1024) NULL,
	group_sid nvarchar(1024) NULL,
	native int NOT NULL DEFAULT 1,
	auto_logout_time_in_minutes int NULL,
	disabled int NOT NULL DEFAULT 0,
	two_factor_auth_enabled int NOT NULL DEFAULT 0,
	two_factor_auth_type int NOT NULL DEFAULT 0,
	home_group_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_security_groups_uuid UNIQUE (group_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_security_groups_to_users', 'U') IS NULL
CREATE TABLE dbo.tbl_security_groups_to_users (
	relation_uuid binary(16) NOT NULL PRIMARY KEY,
	group_id int NOT NULL,
	group_uuid binary(16) NOT NULL,
	user_id int NOT NULL,
	user_uuid binary(16) NOT NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_security_groups_to_users_group (group_id),
	INDEX ix_security_groups_to_users_user (user_id)
)
GO
IF OBJECT_ID('dbo.tbl_competences', 'U') IS NULL
CREATE TABLE dbo.tbl_competences (
	competence_id int NOT NULL PRIMARY KEY,
	competence_uuid binary(16) NOT NULL,
	competence_name nvarchar(1024) NULL,
	competence_comment nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_competences_uuid UNIQUE (competence_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_competences_to_security_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_competences_to_security_groups (
	relation_uuid binary(16) NOT NULL PRIMARY KEY,
	competence_id int NOT NULL,
	competence_uuid binary(16) NOT NULL,
	group_id int NOT NULL,
	group_uuid binary(16) NOT NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_competences_to_security_groups_competence (competence_id),
	INDEX ix_competences_to_security_groups_group (group_id)
)
GO
IF OBJECT_ID('dbo.tbl_competence_access_rights', 'U') IS NULL
CREATE TABLE dbo.tbl_competence_access_rights (
	competence_id int NOT NULL,
	object_uuid binary(16) NOT NULL,
	read_access int NOT NULL DEFAULT 0,
	use_access int NOT NULL DEFAULT 0,
	write_access int NOT NULL DEFAULT 0,
	CONSTRAINT ux_competence_access_rights UNIQUE (competence_id, object_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_managed_roles', 'U') IS NULL
CREATE TABLE dbo.tbl_managed_roles (
	location_id nchar(36) NOT NULL,
	competence_uuid binary(16) NULL,
	role_type int NOT NULL,
	PRIMARY KEY (location_id, role_type)
)
GO
IF OBJECT_ID('dbo.tbl_managed_users', 'U') IS NULL
CREATE TABLE dbo.tbl_managed_users (
	user_uuid binary(16) NOT NULL PRIMARY KEY,
	security_group_uuid binary(16) NULL,
	is_custom int NOT NULL DEFAULT 0,
	is_synchronized int NOT NULL DEFAULT 0
)
GO
IF OBJECT_ID('dbo.tbl_staff_user', 'U') IS NULL
CREATE TABLE dbo.tbl_staff_user (
	staff_user_id int NOT NULL,
	staff_user_uuid binary(16) NOT NULL PRIMARY KEY,
	parent_staff_group_id int NULL,
	parent_staff_group_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	name nvarchar(1024) NULL,
	description nvarchar(1024) NULL,
	phone nvarchar(1024) NULL,
	sid nvarchar(1024) NULL,
	office_name_location nvarchar(1024) NULL,
	mail nvarchar(1024) NULL,
	job_title nvarchar(1024) NULL,
	team_name nvarchar(1024) NULL,
	data varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_staff_relations', 'U') IS NULL
CREATE TABLE dbo.tbl_staff_relations (
	relation_id int NOT NULL,
	relation_uuid binary(16) NOT NULL PRIMARY KEY,
	removed int NOT NULL DEFAULT 0,
	staff_user_uuid binary(16) NULL,
	staff_user_id int NULL,
	computer_uuid binary(16) NULL,
	computer_id int NULL,
	INDEX ix_staff_relations_computer (computer_id),
	INDEX ix_staff_relations_user (staff_user_id)
)
GO
IF OBJECT_ID('dbo.tbl_certification_authorities', 'U') IS NULL
CREATE TABLE dbo.tbl_certification_authorities (
	authority_id int NOT NULL PRIMARY KEY,
	authority_uuid binary(16) NOT NULL,
	authority_subject nvarchar(1024) NULL,
	authority_comment nvarchar(1024) NULL,
	valid_from datetime NOT NULL,
	valid_to datetime NOT NULL,
	removed int NOT NULL DEFAULT 0,
	pfx_blob varbinary(max) NULL,
	der_blob varbinary(max) NULL,
	CONSTRAINT ux_certification_authorities_uuid UNIQUE (authority_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_certificates', 'U') IS NULL
CREATE TABLE dbo.tbl_certificates (
	certificate_id int NOT NULL PRIMARY KEY,
	certificate_uuid binary(16) NOT NULL,
	certificate_comment nvarchar(1024) NULL,
	certificate_subject nvarchar(1024) NULL,
	certificate_issuer nvarchar(1024) NULL,
	certificate_issuer_id int NULL,
	certificate_issuer_uuid binary(16) NULL,
	certificate_serial_number nvarchar(1024) NULL,
	certificate_product nvarchar(1024) NULL,
	certificate_host nvarchar(1024) NULL,
	valid_from datetime NOT NULL,
	valid_to datetime NOT NULL,
	removed int NOT NULL DEFAULT 0,
	certificate_issuer_blob varbinary(max) NULL,
	certificate_serial_number_blob varbinary(max) NULL,
	certificate_pfx_blob varbinary(max) NULL,
	CONSTRAINT ux_certificates_uuid UNIQUE (certificate_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_certificate_revocation_list', 'U') IS NULL
CREATE TABLE dbo.tbl_certificate_revocation_list (
	revocation_id int NOT NULL PRIMARY KEY,
	revocation_uuid binary(16) NOT NULL,
	revocation_comment nvarchar(1024) NULL,
	certificate_subject nvarchar(1024) NULL,
	certificate_issuer nvarchar(1024) NULL,
	certificate_serial_number nvarchar(1024) NULL,
	revocation_date datetime NOT NULL,
	removed int NOT NULL DEFAULT 0,
	certificate_issuer_blob varbinary(max) NULL,
	certificate_serial_number_blob varbinary(max) NULL,
	CONSTRAINT ux_certificate_revocation_list_uuid UNIQUE (revocation_uuid)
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
	task_configuration varbinary(max) NULL,
	task_is_valid int NOT NULL DEFAULT 1,
	task_invalid_reason bigint NOT NULL DEFAULT -1,
	CONSTRAINT ux_automation_server_tasks_uuid UNIQUE (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_metadata', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_metadata (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL PRIMARY KEY,
	report_names nvarchar(1024) NULL,
	mail_recipients nvarchar(1024) NULL,
	file_system_path nvarchar(255) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_task_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_task_so_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	PRIMARY KEY (task_id, task_uuid, so_uuid),
	INDEX ix_automation_client_task_so_references_so (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_so_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	PRIMARY KEY (task_id, task_uuid, so_uuid),
	INDEX ix_automation_server_task_so_references_so (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_task_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_task_repository_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	reference_type int NOT NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(155) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_automation_client_task_repository_references_task (task_id),
	INDEX ix_automation_client_task_repository_references_uuid (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_repository_references (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	reference_type int NOT NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(155) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_automation_server_task_repository_references_task (task_id),
	INDEX ix_automation_server_task_repository_references_uuid (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_triggers', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_triggers (
	trigger_id int NOT NULL PRIMARY KEY,
	trigger_uuid binary(16) NOT NULL,
	trigger_type int NULL,
	trigger_name nvarchar(1024) NULL,
	trigger_description nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	trigger_configuration varbinary(max) NULL,
	is_enabled int NOT NULL DEFAULT 1,
	trigger_is_valid int NOT NULL DEFAULT 1,
	trigger_invalid_reason bigint NOT NULL DEFAULT -1,
	CONSTRAINT ux_automation_server_triggers_uuid UNIQUE (trigger_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_metadata', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_metadata (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	description nvarchar(512) NULL,
	time_specification nvarchar(512) NULL,
	trigger_metadata_configuration nvarchar(4000) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_so_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_so_references (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	so_uuid binary(16) NOT NULL,
	PRIMARY KEY (trigger_id, trigger_uuid, so_uuid),
	INDEX ix_automation_server_trigger_so_references_so (so_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_repository_references', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_repository_references (
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	reference_type int NOT NULL,
	package_id nvarchar(255) NULL,
	package_version nvarchar(155) NULL,
	package_os nvarchar(255) NULL,
	package_language nvarchar(255) NULL,
	INDEX ix_automation_server_trigger_repository_references_trigger (trigger_id),
	INDEX ix_automation_server_trigger_repository_references_uuid (trigger_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_task_trigger_relations', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_task_trigger_relations (
	task_id int NOT NULL,
	task_uuid binary(16) NOT NULL,
	trigger_id int NOT NULL,
	trigger_uuid binary(16) NOT NULL,
	PRIMARY KEY (task_id, task_uuid, trigger_id, trigger_uuid),
	INDEX ix_automation_server_task_trigger_relations_trigger (trigger_id)
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_states', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_states (
	trigger_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_enabled int NOT NULL DEFAULT 1,
	trigger_state varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_server_trigger_states_cardinalities', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_server_trigger_states_cardinalities (
	sample_id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
	trigger_uuid binary(16) NOT NULL,
	group_uuid binary(16) NULL,
	occurred bigint NOT NULL,
	group_cardinality int NOT NULL,
	INDEX ix_automation_server_trigger_states_cardinalities_pair (trigger_uuid, group_uuid, occurred)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_trigger_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_groups (
	trigger_group_id int NOT NULL PRIMARY KEY,
	trigger_group_uuid binary(16) NOT NULL,
	trigger_group_description nvarchar(1024) NULL,
	trigger_group_type int NULL,
	trigger_group_configuration varbinary(max) NULL,
	unprocessed_targets varbinary(max) NULL,
	task_id int NULL,
	task_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	has_expiration int NOT NULL DEFAULT 0,
	expiration_is_utc int NOT NULL DEFAULT 1,
	expiration datetime NULL,
	expiration_max_utc datetime NULL,
	target_computers_count int NOT NULL DEFAULT 0,
	target_static_groups_count int NOT NULL DEFAULT 0,
	target_dynamic_groups_count int NOT NULL DEFAULT 0,
	target_set_counter int NOT NULL DEFAULT 0,
	CONSTRAINT ux_automation_client_trigger_groups_uuid UNIQUE (trigger_group_uuid),
	INDEX ix_automation_client_trigger_groups_task (task_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_triggers', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_triggers (
	trigger_id int NOT NULL PRIMARY KEY,
	trigger_uuid binary(16) NOT NULL,
	trigger_group_id int NOT NULL,
	trigger_group_uuid binary(16) NOT NULL,
	so_type int NULL,
	trigger_type int NULL,
	task_id int NULL,
	task_uuid binary(16) NULL,
	target_id int NULL,
	target_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	CONSTRAINT ux_automation_client_triggers_uuid UNIQUE (trigger_uuid),
	INDEX ix_automation_client_triggers_group (trigger_group_id),
	INDEX ix_automation_client_triggers_target (target_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_automation_client_trigger_group_plan_targets', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_client_trigger_group_plan_targets (
	trigger_group_uuid binary(16) NOT NULL PRIMARY KEY,
	trigger_group_targets varbinary(max) NULL
)
GO
