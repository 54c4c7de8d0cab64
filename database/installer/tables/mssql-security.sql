-- Policies and exclusions, certificates, console users with their groups,
-- competences and rights, dashboards and report templates (Microsoft SQL
-- Server dialect). The unique keys keep two transactions that store the same
-- new object from creating two rows.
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
	policy_data varbinary(max) NULL,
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
	INDEX ix_policies_relations_parent_uuid (parent_uuid)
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
	INDEX ix_policies_associations_policy (policy_id),
	INDEX ix_policies_associations_policy_uuid (policy_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_exclusions', 'U') IS NULL
CREATE TABLE dbo.tbl_exclusions (
	exclusion_id int NOT NULL PRIMARY KEY,
	exclusion_uuid binary(16) NOT NULL,
	criteria nvarchar(1024) NULL,
	description nvarchar(1024) NULL,
	policy_uuid binary(16) NULL,
	policy_id int NULL,
	user_uuid binary(16) NULL,
	exclusion_data varbinary(max) NULL,
	CONSTRAINT ux_exclusions_uuid UNIQUE (exclusion_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_certification_authorities', 'U') IS NULL
CREATE TABLE dbo.tbl_certification_authorities (
	authority_id int NOT NULL PRIMARY KEY,
	authority_uuid binary(16) NOT NULL,
	authority_subject nvarchar(1024) NULL,
	authority_comment nvarchar(1024) NULL,
	valid_from datetime NULL,
	valid_to datetime NULL,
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
	valid_from datetime NULL,
	valid_to datetime NULL,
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
	revocation_date datetime NULL,
	removed int NOT NULL DEFAULT 0,
	certificate_issuer_blob varbinary(max) NULL,
	certificate_serial_number_blob varbinary(max) NULL,
	CONSTRAINT ux_certificate_revocation_list_uuid UNIQUE (revocation_uuid)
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
IF OBJECT_ID('dbo.tbl_competence_access_rights', 'U') IS NULL
CREATE TABLE dbo.tbl_competence_access_rights (
	competence_id int NOT NULL,
	object_uuid binary(16) NOT NULL,
	read_access int NOT NULL DEFAULT 0,
	use_access int NOT NULL DEFAULT 0,
	write_access int NOT NULL DEFAULT 0,
	INDEX ix_competence_access_rights_competence (competence_id, object_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_competences_to_security_groups', 'U') IS NULL
CREATE TABLE dbo.tbl_competences_to_security_groups (
	relation_uuid binary(16) NOT NULL PRIMARY KEY,
	competence_id int NULL,
	competence_uuid binary(16) NULL,
	group_id int NULL,
	group_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_competences_to_security_groups_competence (competence_id),
	INDEX ix_competences_to_security_groups_group (group_id)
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
	group_id int NULL,
	group_uuid binary(16) NULL,
	user_id int NULL,
	user_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	INDEX ix_security_groups_to_users_group (group_id),
	INDEX ix_security_groups_to_users_user (user_id)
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
IF OBJECT_ID('dbo.tbl_managed_roles', 'U') IS NULL
CREATE TABLE dbo.tbl_managed_roles (
	location_id nchar(36) NOT NULL,
	role_type int NOT NULL,
	competence_uuid binary(16) NULL,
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
IF OBJECT_ID('dbo.tbl_dashboards', 'U') IS NULL
CREATE TABLE dbo.tbl_dashboards (
	dashboards_id int NOT NULL PRIMARY KEY,
	dashboards_uuid binary(16) NOT NULL,
	user_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	dashboards_data varbinary(max) NULL,
	CONSTRAINT ux_dashboards_uuid UNIQUE (dashboards_uuid),
	INDEX ix_dashboards_user (user_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_dashboards_default', 'U') IS NULL
CREATE TABLE dbo.tbl_dashboards_default (
	dashboards_data varbinary(max) NULL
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
