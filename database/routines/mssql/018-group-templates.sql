/****** Object:  StoredProcedure [dbo].[usp_dynamic_group_templates_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dynamic_group_templates_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition,
			template_time_filter
		FROM dbo.tbl_dynamic_group_templates WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dgt_store_with_time_filter_and_references] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dgt_store_with_time_filter_and_references]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_removed int,
	@_definition varbinary(max),
	@_time_filter varbinary(max),
	@_computer_uuid_name_references varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT 1 FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid)
		UPDATE dbo.tbl_dynamic_group_templates SET template_name = @_name, template_comment = @_comment, removed = @_removed,
			template_definition = @_definition, template_time_filter = @_time_filter,
			computer_uuid_name_references = @_computer_uuid_name_references
			WHERE template_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_dynamic_group_templates (template_id, template_uuid, template_name, template_comment, removed, template_definition,
			template_time_filter, computer_uuid_name_references)
			VALUES (@_id, @_uuid, @_name, @_comment, @_removed, @_definition, @_time_filter,
			@_computer_uuid_name_references)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_dgt_load_with_time_filter_and_references] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dgt_load_with_time_filter_and_references]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, template_name, template_comment, removed, template_definition,
			template_time_filter, computer_uuid_name_references
		FROM dbo.tbl_dynamic_group_templates WHERE template_uuid = @_uuid
END
GO
