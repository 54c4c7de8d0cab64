/****** Object:  StoredProcedure [dbo].[usp_replication_last_transaction_id_generate_next] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_last_transaction_id_generate_next]
	@_new_transaction_id bigint OUTPUT
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- The update comes first: it takes the write lock of the row, which the calling
	-- transaction holds until it ends, so numbers are handed out one at a time.
	UPDATE dbo.tbl_replication_last_transaction_id SET last_transaction_id = last_transaction_id + 1
	SELECT @_new_transaction_id = last_transaction_id FROM dbo.tbl_replication_last_transaction_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_last_transaction_id_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_last_transaction_id_set]
	@_transaction_id bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_replication_last_transaction_id SET last_transaction_id = @_transaction_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_last_transaction_id_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_last_transaction_id_get]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT last_transaction_id FROM dbo.tbl_replication_last_transaction_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_changes_register] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_changes_register]
	@_object_uuid binary(16),
	@_object_type int,
	@_user_uuid binary(16),
	@_transaction_timestamp datetime,
	@_operation int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DECLARE @local_uuid binary(16)
	DECLARE @transaction_id bigint
	SELECT @local_uuid = local_uuid FROM dbo.tbl_replication_local_peer
	EXEC dbo.usp_replication_last_transaction_id_generate_next @transaction_id OUTPUT
	IF @_transaction_timestamp IS NULL
		SET @_transaction_timestamp = GETDATE()
	IF (CASE WHEN EXISTS (SELECT object_uuid FROM dbo.tbl_static_object_changes WHERE object_uuid = @_object_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_static_object_changes SET transaction_id = @transaction_id, object_version = object_version + 1, user_uuid = @_user_uuid, issuer_uuid = @local_uuid, issuer_transaction_id = @transaction_id, transaction_timestamp = @_transaction_timestamp, object_type = @_object_type, operation = @_operation
			WHERE object_uuid = @_object_uuid
	ELSE
		INSERT INTO dbo.tbl_static_object_changes (transaction_id, object_uuid, user_uuid, object_version, issuer_uuid, issuer_transaction_id, created_transaction_id, transaction_timestamp, created_timestamp, object_type, operation)
			VALUES (@transaction_id, @_object_uuid, @_user_uuid, 1, @local_uuid, @transaction_id, @transaction_id, @_transaction_timestamp, @_transaction_timestamp, @_object_type, @_operation)
END
GO
SET ANSI_PADDING ON
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_changes_get_guard_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_changes_get_guard_by_uuid]
	@_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT transaction_id, object_version FROM dbo.tbl_static_object_changes WHERE object_uuid = @_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_changes_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_changes_get_by_uuid]
	@_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT object_uuid, transaction_id, object_version, user_uuid, issuer_uuid, issuer_transaction_id, created_transaction_id, transaction_timestamp, created_timestamp, object_type, operation FROM dbo.tbl_static_object_changes WHERE object_uuid = @_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_changes_get_all_greater] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_changes_get_all_greater]
	@_transaction_id bigint
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT object_uuid, transaction_id, object_version, user_uuid, issuer_uuid, issuer_transaction_id, created_transaction_id, transaction_timestamp, created_timestamp, object_type, operation FROM dbo.tbl_static_object_changes WHERE transaction_id > @_transaction_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_changes_get_all_by_type] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_changes_get_all_by_type]
	@_object_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT object_uuid, transaction_id, object_version FROM dbo.tbl_static_object_changes WHERE object_type = @_object_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_type_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_type_get]
	@_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT object_type, operation FROM dbo.tbl_static_object_changes WHERE object_uuid = @_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_id_generate] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_id_generate]
	@_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- The common case (the identifier exists), is answered without range locks.
	IF EXISTS (SELECT object_id FROM dbo.tbl_static_object_ids WHERE object_uuid = @_object_uuid)
		RETURN
	-- The key range of the uuid stays locked until the calling transaction ends,
	-- so two transactions asking for the same new uuid insert one row.
	IF NOT EXISTS (SELECT object_id FROM dbo.tbl_static_object_ids WITH (updlock,serializable) WHERE object_uuid = @_object_uuid)
		INSERT INTO dbo.tbl_static_object_ids (object_uuid) VALUES (@_object_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_ids_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_ids_get]
	@_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	EXEC dbo.usp_static_object_id_generate @_object_uuid
	SELECT object_id FROM dbo.tbl_static_object_ids WHERE object_uuid = @_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_static_object_ids_get_many] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_static_object_ids_get_many]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- The caller has created and filled #ObjectCreationTemporary (object_uuid binary(16))
	-- on this connection.
	DECLARE @object_uuid binary(16)
	DECLARE object_uuids CURSOR LOCAL FAST_FORWARD FOR SELECT object_uuid FROM #ObjectCreationTemporary
	OPEN object_uuids
	FETCH NEXT FROM object_uuids INTO @object_uuid
	WHILE @@FETCH_STATUS = 0
	BEGIN
		EXEC dbo.usp_static_object_id_generate @object_uuid
		FETCH NEXT FROM object_uuids INTO @object_uuid
	END
	CLOSE object_uuids
	DEALLOCATE object_uuids
	SELECT ids.object_uuid, ids.object_id FROM dbo.tbl_static_object_ids ids
		WHERE ids.object_uuid IN (SELECT t.object_uuid FROM #ObjectCreationTemporary t)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_local_peer_uuid_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_local_peer_uuid_set]
	@_local_peer_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT local_uuid FROM dbo.tbl_replication_local_peer)
		UPDATE dbo.tbl_replication_local_peer SET local_uuid = @_local_peer_uuid
	ELSE
		INSERT INTO dbo.tbl_replication_local_peer (local_uuid) VALUES (@_local_peer_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_local_peer_uuid_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_local_peer_uuid_get]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT local_uuid FROM dbo.tbl_replication_local_peer
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_realm_uuid_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_realm_uuid_set]
	@_realm_uuid char(36)
AS
BEGIN
	SET  NOCOUNT  ON
	IF EXISTS (SELECT realm_uuid FROM dbo.tbl_replication_realm_uuid)
		UPDATE dbo.tbl_replication_realm_uuid SET realm_uuid = @_realm_uuid
	ELSE
		INSERT INTO dbo.tbl_replication_realm_uuid (realm_uuid) VALUES (@_realm_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_realm_uuid_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_realm_uuid_get]
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT TOP(1) realm_uuid FROM dbo.tbl_replication_realm_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_log_filter_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_log_filter_set]
	@_realm_uuid binary(16),
	@_log_type int,
	@_log_severity int,
	@_log_is_important int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT (CASE WHEN EXISTS (SELECT realm_uuid FROM dbo.tbl_replication_log_filter WHERE realm_uuid = @_realm_uuid AND log_type = @_log_type AND log_severity = @_log_severity) THEN 1 ELSE 0 END) <> 0
		INSERT INTO dbo.tbl_replication_log_filter (realm_uuid, log_type, log_severity, log_is_important)
			VALUES (@_realm_uuid, @_log_type, @_log_severity, @_log_is_important)
	ELSE
		UPDATE dbo.tbl_replication_log_filter SET log_is_important = @_log_is_important
			WHERE realm_uuid = @_realm_uuid AND log_type = @_log_type AND log_severity = @_log_severity
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_log_filter_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_log_filter_get]
	@_realm_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT log_type, log_severity, log_is_important FROM dbo.tbl_replication_log_filter WHERE realm_uuid = @_realm_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_replication_log_filter_clear] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_replication_log_filter_clear]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_replication_log_filter
END
GO
/****** Object:  StoredProcedure [dbo].[usp_log_snapshot_maxcsn_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_log_snapshot_maxcsn_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT LogType, maxCSN FROM dbo.tbl_log_snapshot_maxcsn ORDER BY LogType ASC
END
GO
/****** Object:  StoredProcedure [dbo].[usp_logs_getkeyframe] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_logs_getkeyframe]
	@ltype int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT keyframe FROM dbo.tbl_log_keyframes WHERE logtype = @ltype
END
GO
