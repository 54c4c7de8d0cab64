-- Computers, static and dynamic groups, group templates, locations, the
-- company set-up configuration and notification redirect links (Microsoft
-- SQL Server dialect). The unique keys keep two transactions that store the
-- same new object from creating two rows.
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
-- The change histories of static objects (among them the configuration changes of dynamic group templates),
-- one serialized record per object, with the removal time (seconds since 1970, UTC) once it is removed.
CREATE TABLE dbo.tbl_audit_event_details (
	object_uuid binary(16) NOT NULL PRIMARY KEY,
	event_details varbinary(max) NOT NULL,
	removal_time bigint NULL
)
GO
