/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_store]
	@_id int,
	@_uuid binary(16),
	@_type int,
	@_name nvarchar(1024),
	@_description nvarchar(1024),
	@_task_origin int,
	@_removed int,
	@_configuration_hash nchar(40),
	@_configuration varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT task_uuid FROM dbo.tbl_automation_client_tasks WHERE task_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_client_tasks SET task_id = @_id, task_type = @_type, task_name = @_name, task_description = @_description, task_origin = @_task_origin, removed = @_removed, task_configuration_hash = @_configuration_hash, task_configuration = @_configuration
			WHERE task_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_client_tasks (task_id, task_uuid, task_type, task_name, task_description, task_origin, removed, task_configuration_hash, task_configuration)
			VALUES (@_id, @_uuid, @_type, @_name, @_description, @_task_origin, @_removed, @_configuration_hash, @_configuration)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_id, task_uuid, task_type, task_name, task_description, task_origin, removed, task_configuration_hash, task_configuration FROM dbo.tbl_automation_client_tasks WHERE task_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_set_validity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_set_validity]
	@_uuid binary(16),
	@_is_valid int,
	@_invalid_reason bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_automation_client_tasks SET task_is_valid = @_is_valid, task_invalid_reason = @_invalid_reason
		WHERE task_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_get_soi_by_name_desc_config] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_get_soi_by_name_desc_config]
	@_task_name nvarchar(1024),
	@_task_description nvarchar(1024),
	@_task_origin int,
	@_task_configuration_hash nchar(40),
	@_home_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT t.task_uuid, c.transaction_id FROM dbo.tbl_automation_client_tasks t
		JOIN dbo.tbl_static_object_changes c ON c.object_uuid = t.task_uuid
		JOIN dbo.tbl_objects_placement p ON p.object_uuid = c.object_uuid
		WHERE t.task_name = @_task_name AND t.task_description = @_task_description
			AND t.task_origin = @_task_origin AND t.task_configuration_hash = @_task_configuration_hash
			AND t.removed = 0 AND p.group_uuid = @_home_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_get_expired_client_tasks] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_get_expired_client_tasks]
	@_row_limit INT,
	@_task_origin INT
WITH EXECUTE AS CALLER
AS
BEGIN
	-- Every trigger group row counts, removed or not.
	SELECT TOP (@_row_limit) t.task_uuid, c.transaction_id FROM dbo.tbl_automation_client_tasks t
		JOIN dbo.tbl_static_object_changes c ON c.object_uuid = t.task_uuid
		WHERE t.task_uuid NOT IN (SELECT g.task_uuid FROM dbo.tbl_automation_client_trigger_groups g)
			AND t.task_origin = @_task_origin AND t.removed = 0
		ORDER BY c.transaction_timestamp ASC
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_store]
	@_task_id int,
	@_task_uuid binary(16),
	@_task_type int,
	@_task_name nvarchar(1024),
	@_task_description nvarchar(1024),
	@_user_id int,
	@_user_uuid binary(16),
	@_removed int,
	@_task_configuration varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_tasks WHERE task_uuid = @_task_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_server_tasks SET task_id = @_task_id, task_uuid = @_task_uuid, task_type = @_task_type, task_name = @_task_name, task_description = @_task_description, user_id = @_user_id, user_uuid = @_user_uuid, removed = @_removed, task_configuration = @_task_configuration
			WHERE task_uuid = @_task_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_server_tasks (task_id, task_uuid, task_type, task_name, task_description, user_id, user_uuid, removed, task_configuration)
			VALUES (@_task_id, @_task_uuid, @_task_type, @_task_name, @_task_description, @_user_id, @_user_uuid, @_removed, @_task_configuration)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_id, task_uuid, task_type, task_name, task_description, user_id, user_uuid, removed, task_configuration FROM dbo.tbl_automation_server_tasks WHERE task_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_set_validity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_set_validity]
	@_uuid binary(16),
	@_is_valid int,
	@_invalid_reason bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_automation_server_tasks SET task_is_valid = @_is_valid, task_invalid_reason = @_invalid_reason
		WHERE task_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_by_type] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_by_type]
	@_task_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_uuid FROM dbo.tbl_automation_server_tasks WHERE task_type = @_task_type AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_by_user] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_by_user]
	@_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_uuid FROM dbo.tbl_automation_server_tasks WHERE user_uuid = @_user_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_by_name_type] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_by_name_type]
	@_task_name nvarchar(1024),
	@_task_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT task_uuid FROM dbo.tbl_automation_server_tasks WHERE task_name = @_task_name AND task_type = @_task_type AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_metadata_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_metadata_store]
	@_task_id int,
	@_task_uuid binary(16),
	@_report_names nvarchar(1024),
	@_mail_recipients nvarchar(1024),
	@_file_system_path nvarchar(255)
WITH EXECUTE AS CALLER
AS
BEGIN
	IF NOT EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_task_metadata WHERE task_uuid = @_task_uuid)
		INSERT INTO dbo.tbl_automation_server_task_metadata (task_id, task_uuid, report_names, mail_recipients, file_system_path)
			VALUES (@_task_id, @_task_uuid, @_report_names, @_mail_recipients, @_file_system_path)
	-- A row is rewritten only when a text differs; NULL on either side counts as equal.
	ELSE IF EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_task_metadata WHERE task_uuid = @_task_uuid
		AND (report_names <> @_report_names OR mail_recipients <> @_mail_recipients
			OR file_system_path <> @_file_system_path))
		UPDATE dbo.tbl_automation_server_task_metadata SET report_names = @_report_names, mail_recipients = @_mail_recipients,
			file_system_path = @_file_system_path WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_metadata_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_metadata_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT report_names, mail_recipients, file_system_path FROM dbo.tbl_automation_server_task_metadata WHERE task_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_metadata_delete] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_metadata_delete]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	IF EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_task_metadata WHERE task_uuid = @_task_uuid)
		DELETE FROM dbo.tbl_automation_server_task_metadata WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_so_reference_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_so_reference_store]
	@_task_id int,
	@_task_uuid binary(16),
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT EXISTS (SELECT task_uuid FROM dbo.tbl_automation_client_task_so_references
		WHERE task_id = @_task_id AND task_uuid = @_task_uuid AND so_uuid = @_so_uuid)
		INSERT INTO dbo.tbl_automation_client_task_so_references (task_id, task_uuid, so_uuid) VALUES (@_task_id, @_task_uuid, @_so_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_so_references_remove_for_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_so_references_remove_for_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_client_task_so_references WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_get_uuids_by_referenced_so] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_get_uuids_by_referenced_so]
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT t.task_uuid FROM dbo.tbl_automation_client_tasks t
		JOIN dbo.tbl_automation_client_task_so_references r ON r.task_id = t.task_id
		WHERE r.so_uuid = @_so_uuid AND t.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_repo_reference_add] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_repo_reference_add]
	@_task_id int,
	@_task_uuid binary(16),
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
	INSERT INTO dbo.tbl_automation_client_task_repository_references (task_id, task_uuid, reference_type, package_id, package_version, package_os,
		package_language)
		VALUES (@_task_id, @_task_uuid, @_reference_type, @_package_id, @_package_version, @_package_os,
			@_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_repo_references_remove_ft] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_repo_references_remove_ft]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_client_task_repository_references WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_task_get_uuids_by_referenced_pkg] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_task_get_uuids_by_referenced_pkg]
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
	SELECT t.task_uuid FROM dbo.tbl_automation_client_tasks t
		JOIN dbo.tbl_automation_client_task_repository_references r ON r.task_id = t.task_id
		WHERE t.removed = 0 AND r.reference_type = @_reference_type AND r.package_id = @_package_id
			AND r.package_version = @_package_version AND r.package_os = @_package_os
			AND (@_package_language IS NULL OR r.package_language = @_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_so_reference_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_so_reference_store]
	@_task_id int,
	@_task_uuid binary(16),
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT EXISTS (SELECT task_uuid FROM dbo.tbl_automation_server_task_so_references
		WHERE task_id = @_task_id AND task_uuid = @_task_uuid AND so_uuid = @_so_uuid)
		INSERT INTO dbo.tbl_automation_server_task_so_references (task_id, task_uuid, so_uuid) VALUES (@_task_id, @_task_uuid, @_so_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_so_references_remove_for_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_so_references_remove_for_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_task_so_references WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_by_referenced_so] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_by_referenced_so]
	@_so_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT t.task_uuid FROM dbo.tbl_automation_server_tasks t
		JOIN dbo.tbl_automation_server_task_so_references r ON r.task_id = t.task_id
		WHERE r.so_uuid = @_so_uuid AND t.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_repo_reference_add] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_repo_reference_add]
	@_task_id int,
	@_task_uuid binary(16),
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
	INSERT INTO dbo.tbl_automation_server_task_repository_references (task_id, task_uuid, reference_type, package_id, package_version, package_os,
		package_language)
		VALUES (@_task_id, @_task_uuid, @_reference_type, @_package_id, @_package_version, @_package_os,
			@_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_repo_references_remove_ft] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_repo_references_remove_ft]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_task_repository_references WHERE task_uuid = @_task_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_task_get_uuids_by_referenced_pkg] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_task_get_uuids_by_referenced_pkg]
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
	SELECT t.task_uuid FROM dbo.tbl_automation_server_tasks t
		JOIN dbo.tbl_automation_server_task_repository_references r ON r.task_id = t.task_id
		WHERE t.removed = 0 AND r.reference_type = @_reference_type AND r.package_id = @_package_id
			AND r.package_version = @_package_version AND r.package_os = @_package_os
			AND (@_package_language IS NULL OR r.package_language = @_package_language)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_get_referenced_packages] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_get_referenced_packages]
	@_reference_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- Removed tasks and triggers count too; UNION removes the repeated rows.
	SELECT t.task_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os, r.package_language
		FROM dbo.tbl_automation_client_tasks t
		JOIN dbo.tbl_automation_client_task_repository_references r ON r.task_id = t.task_id
		WHERE r.reference_type = @_reference_type
	UNION
	SELECT t.task_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os, r.package_language
		FROM dbo.tbl_automation_server_tasks t
		JOIN dbo.tbl_automation_server_task_repository_references r ON r.task_id = t.task_id
		WHERE r.reference_type = @_reference_type
	UNION
	SELECT g.trigger_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os, r.package_language
		FROM dbo.tbl_automation_server_triggers g
		JOIN dbo.tbl_automation_server_trigger_repository_references r ON r.trigger_id = g.trigger_id
		WHERE r.reference_type = @_reference_type
END
GO
