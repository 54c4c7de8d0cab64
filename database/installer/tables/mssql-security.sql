-- Policies and exclusions, certificates, console users with their groups,
-- competences and rights, dashboards and report templates (Microsoft SQL
-- Server dialect). The unique keys keep two transactions that store the same
-- new object from creating two rows.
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
