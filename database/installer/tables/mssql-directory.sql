IF OBJECT_ID('dbo.tbl_staff_group', 'U') IS NULL
CREATE TABLE dbo.tbl_staff_group (
	staff_group_id int NOT NULL,
	staff_group_uuid binary(16) NOT NULL PRIMARY KEY,
	parent_staff_group_id int NULL,
	parent_staff_group_uuid binary(16) NULL,
	removed int NOT NULL DEFAULT 0,
	name nvarchar(1024) NULL,
	description nvarchar(1024) NULL,
	sid nvarchar(1024) NULL,
	data varbinary(max) NULL
)
GO
IF OBJECT_ID('dbo.tbl_stored_installers', 'U') IS NULL
CREATE TABLE dbo.tbl_stored_installers (
	installer_id int NOT NULL,
	installer_uuid binary(16) NOT NULL PRIMARY KEY,
	installer_name nvarchar(1024) NULL,
	installer_description nvarchar(1024) NULL,
	installer_expiration_timestamp datetime NULL,
	installer_type bigint NULL,
	installer_agent_initial_group_id int NULL,
	installer_agent_certificate_description nvarchar(1024) NULL,
	installer_endpoint_policy_id int NULL,
	installer_endpoint_repository_app_name nvarchar(256) NULL,
	installer_endpoint_repository_package_lang nvarchar(256) NULL,
	removed int NOT NULL DEFAULT 0,
	installer_data varbinary(max) NULL,
	installer_internal_metadata varbinary(max) NULL,
	installer_isvalid int NOT NULL DEFAULT 1,
	installer_invalid_reason bigint NOT NULL DEFAULT -1
)
GO
