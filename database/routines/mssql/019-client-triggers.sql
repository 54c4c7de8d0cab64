/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_store]
	@_trigger_group_id int,
	@_trigger_group_uuid binary(16),
	@_trigger_group_description nvarchar(1024),
	@_trigger_group_type int,
	@_task_id int,
	@_task_uuid binary(16),
	@_removed int,
	@_has_expiration int,
	@_expiration_is_utc int,
	@_expiration datetime,
	@_expiration_max_utc datetime,
	@_trigger_group_configuration varbinary(max),
	@_unprocessed_targets varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_groups WHERE trigger_group_uuid = @_trigger_group_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_client_trigger_groups SET trigger_group_id = @_trigger_group_id, trigger_group_uuid = @_trigger_group_uuid, trigger_group_description = @_trigger_group_description, trigger_group_type = @_trigger_group_type, trigger_group_configuration = @_trigger_group_configuration, unprocessed_targets = @_unprocessed_targets, task_id = @_task_id, task_uuid = @_task_uuid, has_expiration = @_has_expiration, expiration_is_utc = @_expiration_is_utc, expiration = @_expiration, expiration_max_utc = @_expiration_max_utc, removed = @_removed
			WHERE trigger_group_uuid = @_trigger_group_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_client_trigger_groups (trigger_group_id, trigger_group_uuid, trigger_group_description, trigger_group_type, trigger_group_configuration, unprocessed_targets, task_id, task_uuid, has_expiration, expiration_is_utc, expiration, expiration_max_utc, removed)
			VALUES (@_trigger_group_id, @_trigger_group_uuid, @_trigger_group_description, @_trigger_group_type, @_trigger_group_configuration, @_unprocessed_targets, @_task_id, @_task_uuid, @_has_expiration, @_expiration_is_utc, @_expiration, @_expiration_max_utc, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_by_uuid]
	@_trigger_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT g.trigger_group_id, g.trigger_group_uuid, g.trigger_group_description, g.trigger_group_type, g.task_id,
		g.task_uuid, t.task_type, g.removed, g.has_expiration, g.expiration_is_utc, g.expiration, g.expiration_max_utc,
		g.trigger_group_configuration, g.unprocessed_targets
		FROM dbo.tbl_automation_client_trigger_groups g
		LEFT OUTER JOIN dbo.tbl_automation_client_tasks t ON t.task_id = g.task_id
		WHERE g.trigger_group_uuid = @_trigger_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_triggers_load_all_unprocessed_targets] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_triggers_load_all_unprocessed_targets]
WITH EXECUTE AS CALLER
AS
BEGIN
	SELECT g.trigger_group_id, g.trigger_group_uuid, g.trigger_group_description, g.trigger_group_type, g.task_id,
		g.task_uuid, t.task_type, g.removed, g.has_expiration, g.expiration_is_utc, g.expiration, g.expiration_max_utc,
		g.trigger_group_configuration, g.unprocessed_targets
		FROM dbo.tbl_automation_client_trigger_groups g
		LEFT OUTER JOIN dbo.tbl_automation_client_tasks t ON t.task_id = g.task_id
		WHERE g.removed = 0 AND g.unprocessed_targets IS NOT NULL
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_uuids_by_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_uuids_by_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_groups WHERE task_uuid = @_task_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_active_uuids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_active_uuids]
	@_timestamp_utc datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_groups WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > @_timestamp_utc)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_active_uuids_sg] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_active_uuids_sg]
	@_timestamp_utc datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_groups WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > @_timestamp_utc) AND target_static_groups_count > 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_active_uuids_dg] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_active_uuids_dg]
	@_timestamp_utc datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_groups WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > @_timestamp_utc) AND target_dynamic_groups_count > 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_targets_count_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_targets_count_set]
	@_trigger_group_uuid binary(16),
	@_target_computers_count int,
	@_target_static_groups_count int,
	@_target_dynamic_groups_count int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_automation_client_trigger_groups SET target_computers_count = @_target_computers_count,
		target_static_groups_count = @_target_static_groups_count,
		target_dynamic_groups_count = @_target_dynamic_groups_count, target_set_counter = target_set_counter + 1
		WHERE trigger_group_uuid = @_trigger_group_uuid
	SELECT target_set_counter FROM dbo.tbl_automation_client_trigger_groups WHERE trigger_group_uuid = @_trigger_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_targets_count_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_targets_count_get]
	@_trigger_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT target_computers_count, target_static_groups_count, target_dynamic_groups_count FROM dbo.tbl_automation_client_trigger_groups WHERE trigger_group_uuid = @_trigger_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_store]
	@_trigger_id int,
	@_trigger_uuid binary(16),
	@_trigger_group_id int,
	@_trigger_group_uuid binary(16),
	@_so_type int,
	@_trigger_type int,
	@_task_id int,
	@_task_uuid binary(16),
	@_target_id int,
	@_target_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_client_triggers WHERE trigger_uuid = @_trigger_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_client_triggers SET trigger_id = @_trigger_id, trigger_uuid = @_trigger_uuid, trigger_group_id = @_trigger_group_id, trigger_group_uuid = @_trigger_group_uuid, so_type = @_so_type, trigger_type = @_trigger_type, task_id = @_task_id, task_uuid = @_task_uuid, target_id = @_target_id, target_uuid = @_target_uuid, removed = @_removed
			WHERE trigger_uuid = @_trigger_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_client_triggers (trigger_id, trigger_uuid, trigger_group_id, trigger_group_uuid, so_type, trigger_type, task_id, task_uuid, target_id, target_uuid, removed)
			VALUES (@_trigger_id, @_trigger_uuid, @_trigger_group_id, @_trigger_group_uuid, @_so_type, @_trigger_type, @_task_id, @_task_uuid, @_target_id, @_target_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_get_by_uuid]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT c.trigger_id, c.trigger_uuid, c.trigger_group_id, c.trigger_group_uuid, c.so_type, c.trigger_type, c.task_id, c.task_uuid, c.target_id, c.target_uuid, c.removed,
		g.trigger_group_configuration
		FROM dbo.tbl_automation_client_triggers c
		LEFT OUTER JOIN dbo.tbl_automation_client_trigger_groups g ON g.trigger_group_uuid = c.trigger_group_uuid
		WHERE c.trigger_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_get_uuids_by_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_get_uuids_by_task]
	@_task_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_uuid FROM dbo.tbl_automation_client_triggers WHERE task_uuid = @_task_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_get_uuids_by_target] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_get_uuids_by_target]
	@_target_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_uuid FROM dbo.tbl_automation_client_triggers WHERE target_uuid = @_target_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_triggers_get_by_trigger_group] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_triggers_get_by_trigger_group]
	@_trigger_group_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_uuid, so_type, target_uuid FROM dbo.tbl_automation_client_triggers WHERE trigger_group_id = @_trigger_group_id AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_targets] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_targets]
	@_trigger_group_id int,
	@_so_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT target_id, target_uuid FROM dbo.tbl_automation_client_triggers WHERE trigger_group_id = @_trigger_group_id AND so_type = @_so_type AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_triggers_load_all_with_removed] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_triggers_load_all_with_removed]
WITH EXECUTE AS CALLER
AS
BEGIN
	SELECT c.trigger_uuid, c.so_type, c.trigger_type, c.task_uuid, c.target_uuid, c.removed,
		g.trigger_group_configuration AS trigger_configuration
		FROM dbo.tbl_automation_client_triggers c
		JOIN dbo.tbl_automation_client_trigger_groups g ON g.trigger_group_id = c.trigger_group_id
END
GO
IF OBJECT_ID('dbo.usp_automation_client_trigger_group_get_id_for_trigger_uuid', 'P') IS NOT NULL
  DROP PROCEDURE [dbo].[usp_automation_client_trigger_group_get_id_for_trigger_uuid]
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_get_id_for_trigger_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_get_id_for_trigger_uuid]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_id FROM dbo.tbl_automation_client_triggers WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_plan_targets_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_plan_targets_store]
	@_uuid binary(16),
	@_trigger_group_targets varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT trigger_group_uuid FROM dbo.tbl_automation_client_trigger_group_plan_targets WHERE trigger_group_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_client_trigger_group_plan_targets SET trigger_group_targets = @_trigger_group_targets
			WHERE trigger_group_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_client_trigger_group_plan_targets (trigger_group_uuid, trigger_group_targets)
			VALUES (@_uuid, @_trigger_group_targets)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_plan_targets_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_plan_targets_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_group_uuid, trigger_group_targets FROM dbo.tbl_automation_client_trigger_group_plan_targets WHERE trigger_group_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_client_trigger_group_plan_targets_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_client_trigger_group_plan_targets_remove]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_client_trigger_group_plan_targets WHERE trigger_group_uuid = @_uuid
END
GO
