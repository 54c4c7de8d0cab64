/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_set_state] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_set_state]
	@_trigger_uuid binary(16),
	@_trigger_enabled int,
	@_trigger_state varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT trigger_uuid FROM dbo.tbl_automation_server_trigger_states WHERE trigger_uuid = @_trigger_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_automation_server_trigger_states SET trigger_enabled = @_trigger_enabled, trigger_state = @_trigger_state
			WHERE trigger_uuid = @_trigger_uuid
	ELSE
		INSERT INTO dbo.tbl_automation_server_trigger_states (trigger_uuid, trigger_enabled, trigger_state)
			VALUES (@_trigger_uuid, @_trigger_enabled, @_trigger_state)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_state] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_state]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT trigger_enabled, trigger_state FROM dbo.tbl_automation_server_trigger_states WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_remove_state] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_remove_state]
	@_trigger_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_server_trigger_states WHERE trigger_uuid = @_trigger_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_add_state_cardinality] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_add_state_cardinality]
	@_trigger_uuid binary(16),
	@_group_uuid binary(16),
	@_occurred bigint,
	@_group_cardinality int,
	@_time_window_size bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DECLARE @last_id int
	DECLARE @last_occurred bigint
	DECLARE @last_cardinality int
	DECLARE @window_start bigint
	DECLARE @window_value bigint
	DECLARE @sample_count int
	DECLARE @result int
	SELECT TOP (1) @last_id = sample_id, @last_occurred = occurred, @last_cardinality = group_cardinality
		FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid ORDER BY occurred DESC
	IF @_occurred > @_time_window_size
		SET @window_start = @_occurred - @_time_window_size + 1
	ELSE
		SET @window_start = 0
	SET @result = 0
	IF @last_occurred IS NULL OR @_occurred > @last_occurred
	BEGIN
		SELECT @sample_count = COUNT(*) FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid
		-- A run of equal sizes keeps only its first and its last sample: the last
		-- one moves forward when it and the one before it hold the new size.
		IF @sample_count >= 2 AND @_group_cardinality = @last_cardinality
			AND (SELECT COUNT(DISTINCT latest.group_cardinality) FROM (SELECT TOP (2) group_cardinality FROM dbo.tbl_automation_server_trigger_states_cardinalities
				WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid ORDER BY occurred DESC) latest) = 1
		BEGIN
			UPDATE dbo.tbl_automation_server_trigger_states_cardinalities SET occurred = @_occurred WHERE sample_id = @last_id
			SET @result = 1
		END
		IF @result = 0
			INSERT INTO dbo.tbl_automation_server_trigger_states_cardinalities (trigger_uuid, group_uuid, occurred, group_cardinality)
				VALUES (@_trigger_uuid, @_group_uuid, @_occurred, @_group_cardinality)
		-- The latest sample at or before the window start stays as its start value.
		SELECT @window_value = MAX(occurred) FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid AND occurred <= @window_start
		DELETE FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid AND occurred < @window_value
		SET @result = 1
	END
	ELSE IF @_occurred = @last_occurred
	BEGIN
		UPDATE dbo.tbl_automation_server_trigger_states_cardinalities SET group_cardinality = @_group_cardinality WHERE sample_id = @last_id
		SET @result = 1
	END
	SELECT @result
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_get_state_cardinalities] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_get_state_cardinalities]
	@_trigger_uuid binary(16),
	@_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT occurred, group_cardinality FROM dbo.tbl_automation_server_trigger_states_cardinalities
		WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid AND occurred IN (
			SELECT MIN(occurred) FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid
			UNION
			SELECT MAX(occurred) FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid AND group_uuid = @_group_uuid)
		ORDER BY occurred ASC
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_server_trigger_remove_state_cardinalities] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_server_trigger_remove_state_cardinalities]
	@_trigger_uuid binary(16),
	@_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- A NULL group removes the samples of every group of the trigger.
	DELETE FROM dbo.tbl_automation_server_trigger_states_cardinalities WHERE trigger_uuid = @_trigger_uuid
		AND (@_group_uuid IS NULL OR group_uuid = @_group_uuid)
END
GO
