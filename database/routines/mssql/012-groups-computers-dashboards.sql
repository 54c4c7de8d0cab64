/****** Object:  StoredProcedure [dbo].[usp_static_groups_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_groups_store]
	@_id int,
	@_uuid binary(16),
	@_parent_id int,
	@_parent_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT group_uuid FROM dbo.tbl_static_groups WHERE group_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_static_groups SET parent_id = @_parent_id, parent_uuid = @_parent_uuid, group_name = @_name, group_comment = @_comment, removed = @_removed
			WHERE group_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_static_groups (group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment, removed)
			VALUES (@_id, @_uuid, @_parent_id, @_parent_uuid, @_name, @_comment, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_groups_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_groups_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment, removed FROM dbo.tbl_static_groups WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_groups_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_groups_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_id, group_uuid, parent_id, parent_uuid, group_name, group_comment, removed FROM dbo.tbl_static_groups WHERE group_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_groups_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_groups_store]
	@_id int,
	@_uuid binary(16),
	@_parent_id int,
	@_parent_uuid binary(16),
	@_order int,
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_template_id int,
	@_template_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT group_uuid FROM dbo.tbl_dynamic_groups WHERE group_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_dynamic_groups SET parent_id = @_parent_id, parent_uuid = @_parent_uuid, group_order = @_order, group_name = @_name, group_comment = @_comment, template_id = @_template_id, template_uuid = @_template_uuid, removed = @_removed
			WHERE group_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_order, group_name, group_comment, template_id, template_uuid, removed)
			VALUES (@_id, @_uuid, @_parent_id, @_parent_uuid, @_order, @_name, @_comment, @_template_id, @_template_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_groups_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_groups_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_id, group_uuid, parent_id, parent_uuid, group_order, group_name, group_comment, template_id, template_uuid, removed FROM dbo.tbl_dynamic_groups WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_groups_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_groups_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_id, group_uuid, parent_id, parent_uuid, group_order, group_name, group_comment, template_id, template_uuid, removed FROM dbo.tbl_dynamic_groups WHERE group_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_groups_get_by_template] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_groups_get_by_template]
	@_template_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_uuid FROM dbo.tbl_dynamic_groups WHERE template_uuid = @_template_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_store]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_removed int,
	@_definition varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT template_uuid FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_dynamic_group_templates SET template_name = @_name, template_comment = @_comment, removed = @_removed, template_definition = @_definition
			WHERE template_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment, removed, template_definition)
			VALUES (@_id, @_uuid, @_name, @_comment, @_removed, @_definition)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_store_with_time_filter] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_store_with_time_filter]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_removed int,
	@_definition varbinary(max),
	@_time_filter varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT template_uuid FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_dynamic_group_templates SET template_name = @_name, template_comment = @_comment, removed = @_removed, template_definition = @_definition, template_time_filter = @_time_filter
			WHERE template_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment, removed, template_definition, template_time_filter)
			VALUES (@_id, @_uuid, @_name, @_comment, @_removed, @_definition, @_time_filter)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_load_with_time_filter] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_load_with_time_filter]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition, template_time_filter FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_uuid FROM dbo.tbl_dynamic_group_templates WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_get_by_name] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_get_by_name]
	@_name nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_uuid FROM dbo.tbl_dynamic_group_templates WHERE template_name = @_name AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_computers_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_computers_store]
	@_id int,
	@_uuid binary(16),
	@_parent_id int,
	@_parent_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_muted int,
	@_removed int,
	@_computer_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT computer_uuid FROM dbo.tbl_computers WHERE computer_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_computers SET parent_id = @_parent_id, parent_uuid = @_parent_uuid, computer_name = @_name, computer_comment = @_comment, muted = @_muted, removed = @_removed, computer_type = @_computer_type
			WHERE computer_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_computers (computer_id, computer_uuid, parent_id, parent_uuid, computer_name, computer_comment, muted, removed, computer_type)
			VALUES (@_id, @_uuid, @_parent_id, @_parent_uuid, @_name, @_comment, @_muted, @_removed, @_computer_type)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_computers_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_computers_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT computer_id, computer_uuid, parent_id, parent_uuid, computer_name, computer_comment, muted, removed, computer_type FROM dbo.tbl_computers WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_computers_load_all_with_removed] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_computers_load_all_with_removed]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT computer_uuid, parent_uuid, computer_name, computer_comment, removed FROM dbo.tbl_computers
END
GO
/****** Object:  StoredProcedure [dbo].[usp_computers_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_computers_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT computer_id, computer_uuid, parent_id, parent_uuid, computer_name, computer_comment, muted, removed, computer_type FROM dbo.tbl_computers WHERE computer_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dashboards_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dashboards_store]
	@_id int,
	@_uuid binary(16),
	@_user_uuid binary(16),
	@_removed int,
	@_dashboards_data varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT dashboards_uuid FROM dbo.tbl_dashboards WHERE dashboards_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_dashboards SET user_uuid = @_user_uuid, dashboards_data = @_dashboards_data, removed = @_removed
			WHERE dashboards_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_dashboards (dashboards_id, dashboards_uuid, user_uuid, removed, dashboards_data)
			VALUES (@_id, @_uuid, @_user_uuid, @_removed, @_dashboards_data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dashboards_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dashboards_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT dashboards_id, dashboards_uuid, user_uuid, removed, dashboards_data FROM dbo.tbl_dashboards WHERE dashboards_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dashboards_get_uuid_by_user] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dashboards_get_uuid_by_user]
	@_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT dashboards_uuid FROM dbo.tbl_dashboards WHERE user_uuid = @_user_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dashboards_default_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dashboards_default_set]
	@_dashboards_data varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT dashboards_data FROM dbo.tbl_dashboards_default)
		UPDATE dbo.tbl_dashboards_default SET dashboards_data = @_dashboards_data
	ELSE
		INSERT INTO dbo.tbl_dashboards_default (dashboards_data) VALUES (@_dashboards_data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dashboards_default_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dashboards_default_get]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT dashboards_data FROM dbo.tbl_dashboards_default
END
GO
/****** Object:  StoredProcedure [dbo].[usp_servers_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_servers_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT server_id, server_uuid, server_identificator, server_comment, server_mask FROM dbo.tbl_servers WHERE server_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_configuration_set_config_data] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_configuration_set_config_data]
	@config_data varbinary(MAX)
AS
BEGIN
	SET  NOCOUNT  ON
	IF EXISTS (SELECT config_data FROM dbo.tbl_configuration)
		UPDATE dbo.tbl_configuration SET config_data = @config_data
	ELSE
		INSERT INTO dbo.tbl_configuration (config_data) VALUES (@config_data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_configuration_get_config_data] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_configuration_get_config_data]
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT config_data FROM dbo.tbl_configuration
END
GO
