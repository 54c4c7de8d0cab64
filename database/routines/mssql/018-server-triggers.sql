/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_store]
	@_trigger_id int,
	@_trigger_uuid binary(16),
	@_trigger_type int,
	@_trigger_name nvarchar(1024),
	@_trigger_description nvarchar(1024),
	@_removed int,
	@_trigger_configuration varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_triggers WHERE trigger_uuid = @_trigger_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_server_triggers SET trigger_id = @_trigger_id, trigger_uuid = @_trigger_uuid, trigger_type = @_trigger_type, trigger_name = @_trigger_name, trigger_description = @_trigger_description, removed = @_removed, trigger_configuration = @_trigger_configuration
			WHERE trigger_uuid = @_trigger_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_server_triggers (trigger_id, trigger_uuid, trigger_type, trigger_name, trigger_description, removed, trigger_configuration)
			VALUES (@_trigger_id, @_trigger_uuid, @_trigger_type, @_trigger_name, @_trigger_description, @_removed, @_trigger_configuration)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_set_enabled] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_set_enabled]
	@_uuid binary(16),
	@_is_enabled int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_automation_server_triggers SET is_enabled = @_is_enabled WHERE trigger_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_set_validity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_set_validity]
	@_uuid binary(16),
	@_is_valid int,
	@_invalid_reason bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_automation_server_triggers SET trigger_is_valid = @_is_valid, trigger_invalid_reason = @_invalid_reason
		WHERE trigger_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- One row per related task; a trigger without tasks gives one row with NULL
	-- task columns.
	SELECT g.trigger_id, g.trigger_uuid, g.trigger_type, g.trigger_name, g.trigger_description, t.task_type,
		t.user_uuid, g.removed, g.is_enabled, g.trigger_configuration
		FROM dbo.tbl_automation_server_triggers g
		LEFT OUTER JOIN dbo.tbl_automation_server_task_trigger_relations r ON r.trigger_id = g.trigger_id
		LEFT OUTER JOIN dbo.tbl_automation_server_tasks t ON t.task_id = r.task_id
		WHERE g.trigger_uuid = @_uuid AND g.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_all_uuids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_all_uuids]
	@_only_enabled int,
	@_only_valid int,
	@_only_user_enabled int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- A trigger without a state row counts as enabled by its run-time state.
	SELECT g.trigger_uuid FROM dbo.tbl_automation_server_triggers g
		LEFT OUTER JOIN dbo.tbl_automation_server_trigger_states st ON st.trigger_uuid = g.trigger_uuid
		WHERE g.removed = 0
			AND (@_only_valid = 0 OR g.trigger_is_valid = 1)
			AND (@_only_user_enabled = 0 OR g.is_enabled = 1)
			AND (@_only_enabled = 0 OR st.trigger_enabled IS NULL OR st.trigger_enabled = @_only_enabled)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_uuids_by_name_type] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_uuids_by_name_type]
	@_trigger_name nvarchar(1024),
	@_trigger_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_uuid FROM dbo.tbl_automation_server_triggers WHERE trigger_name = @_trigger_name AND trigger_type = @_trigger_type AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_metadata_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_metadata_store]
	@_trigger_id int,
	@_trigger_uuid binary(16),
	@_description nvarchar(512),
	@_time_specification nvarchar(512),
	@_trigger_metadata_configuration nvarchar(4000)
WITH EXECUTE AS CALLER
AS
BEGIN
	IF NOT EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_trigger_metadata WHERE trigger_uuid = @_trigger_uuid)
		INSERT INTO dbo.tbl_automation_server_trigger_metadata (trigger_id, trigger_uuid, description, time_specification,
			trigger_metadata_configuration)
			VALUES (@_trigger_id, @_trigger_uuid, @_description, @_time_specification,
			@_trigger_metadata_configuration)
	-- Only a changed description or time expression rewrites the row; NULL on
	-- either side counts as unchanged.
	ELSE IF EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_trigger_metadata WHERE trigger_uuid = @_trigger_uuid
		AND (description <> @_description OR time_specification <> @_time_specification))
		UPDATE dbo.tbl_automation_server_trigger_metadata SET description = @_description, time_specification = @_time_specification,
			trigger_metadata_configuration = @_trigger_metadata_configuration WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_metadata_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_metadata_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT description, time_specification, trigger_metadata_configuration FROM dbo.tbl_automation_server_trigger_metadata WHERE trigger_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_metadata_delete] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_metadata_delete]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	IF EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_trigger_metadata WHERE trigger_uuid = @_trigger_uuid)
		DELETE FROM dbo.tbl_automation_server_trigger_metadata WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_so_reference_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_so_reference_store]
	@_trigger_id int,
	@_trigger_uuid binary(16),
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_trigger_so_references
		WHERE trigger_id = @_trigger_id AND trigger_uuid = @_trigger_uuid AND so_uuid = @_so_uuid)
		INSERT INTO dbo.tbl_automation_server_trigger_so_references (trigger_id, trigger_uuid, so_uuid) VALUES (@_trigger_id, @_trigger_uuid, @_so_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_so_references_remove_for_trigger] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_so_references_remove_for_trigger]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_trigger_so_references WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_uuids_by_referenced_so] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_uuids_by_referenced_so]
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT g.trigger_uuid FROM dbo.tbl_automation_server_triggers g
		JOIN dbo.tbl_automation_server_trigger_so_references r ON r.trigger_id = g.trigger_id
		WHERE r.so_uuid = @_so_uuid AND g.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_repo_reference_add] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_repo_reference_add]
	@_trigger_id int,
	@_trigger_uuid binary(16),
	@_reference_type int,
	@_package_id nvarchar(255),
	@_package_version nvarchar(155),
	@_package_os nvarchar(255),
	@_package_language nvarchar(255)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	INSERT INTO dbo.tbl_automation_server_trigger_repository_references (trigger_id, trigger_uuid, reference_type, package_id, package_version,
		package_os, package_language)
		VALUES (@_trigger_id, @_trigger_uuid, @_reference_type, @_package_id, @_package_version, @_package_os,
			@_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_repo_references_remove_ft] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_repo_references_remove_ft]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_trigger_repository_references WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_uuids_by_referenced_pkg] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_uuids_by_referenced_pkg]
	@_reference_type int,
	@_package_id nvarchar(255),
	@_package_version nvarchar(125),
	@_package_os nvarchar(255),
	@_package_language nvarchar(255)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT g.trigger_uuid FROM dbo.tbl_automation_server_triggers g
		JOIN dbo.tbl_automation_server_trigger_repository_references r ON r.trigger_id = g.trigger_id
		WHERE g.removed = 0 AND r.reference_type = @_reference_type AND r.package_id = @_package_id
			AND r.package_version = @_package_version AND r.package_os = @_package_os
			AND (@_package_language IS NULL OR r.package_language = @_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_trigger_relation_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_trigger_relation_store]
	@_task_id int,
	@_task_uuid binary(16),
	@_trigger_id int,
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_task_trigger_relations WHERE task_id = @_task_id AND task_uuid = @_task_uuid
		AND trigger_id = @_trigger_id AND trigger_uuid = @_trigger_uuid)
		INSERT INTO dbo.tbl_automation_server_task_trigger_relations (task_id, task_uuid, trigger_id, trigger_uuid)
			VALUES (@_task_id, @_task_uuid, @_trigger_id, @_trigger_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_trigger_relation_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_trigger_relation_load]
	@_task_uuid binary(16),
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_id, task_uuid, trigger_id, trigger_uuid FROM dbo.tbl_automation_server_task_trigger_relations WHERE task_uuid = @_task_uuid AND trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_trigger_relation_remove_certain] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_trigger_relation_remove_certain]
	@_task_uuid binary(16),
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_task_trigger_relations WHERE task_uuid = @_task_uuid AND trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_trigger_relation_remove_by_trigger] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_trigger_relation_remove_by_trigger]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_task_trigger_relations WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_trigger_relation_remove_by_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_trigger_relation_remove_by_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_task_trigger_relations WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_for_trigger] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_for_trigger]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT t.task_uuid, t.task_type FROM dbo.tbl_automation_server_tasks t
		JOIN dbo.tbl_automation_server_task_trigger_relations r ON r.task_id = t.task_id
		WHERE r.trigger_uuid = @_trigger_uuid AND t.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_uuids_for_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_uuids_for_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT g.trigger_uuid FROM dbo.tbl_automation_server_triggers g
		JOIN dbo.tbl_automation_server_task_trigger_relations r ON r.trigger_id = g.trigger_id
		WHERE r.task_uuid = @_task_uuid AND g.removed = 0
END
GO
