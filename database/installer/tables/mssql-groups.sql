-- Computers, static and dynamic groups, group templates, locations, the
-- company set-up configuration and notification redirect links (Microsoft
-- SQL Server dialect). The unique keys keep two transactions that store the
-- same new object from creating two rows.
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
	template_name nvarchar(1024) NULL,
	template_comment nvarchar(1024) NULL,
	removed int NOT NULL DEFAULT 0,
	template_definition varbinary(max) NULL,
	template_time_filter varbinary(max) NULL,
	computer_uuid_name_references varbinary(max) NULL,
	CONSTRAINT ux_dynamic_group_templates_uuid UNIQUE (template_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_locations', 'U') IS NULL
CREATE TABLE dbo.tbl_locations (
	location_id nchar(36) NOT NULL PRIMARY KEY,
	parent_location_id nchar(36) NULL,
	static_group_uuid binary(16) NULL,
	location_name nvarchar(1024) NULL,
	location_type int NULL,
	is_linked int NOT NULL DEFAULT 0,
	is_prepared int NOT NULL DEFAULT 0,
	location_suffix nvarchar(128) NULL,
	INDEX ix_locations_static_group_uuid (static_group_uuid)
)
GO
IF OBJECT_ID('dbo.tbl_company_setup_configuration', 'U') IS NULL
CREATE TABLE dbo.tbl_company_setup_configuration (
	user_uuid binary(16) NOT NULL PRIMARY KEY,
	configuration_blob varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_automation_notification_redirect_links', 'U') IS NULL
CREATE TABLE dbo.tbl_automation_notification_redirect_links (
	object_key binary(16) NOT NULL PRIMARY KEY,
	created_at datetime NULL,
	notification_object_data varbinary(max) NULL,
	static_object_uuid binary(16) NULL,
	INDEX ix_notification_redirect_links_static_object (static_object_uuid)
)
GO
