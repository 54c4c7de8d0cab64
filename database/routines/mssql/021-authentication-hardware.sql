/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_store]
	@_hardware_uuid binary(16),
	@_created_at datetime,
	@_search_key_primary binary(20),
	@_search_key_secondary binary(20),
	@_reliability int,
	@_is_malformed int,
	@_fingerprint_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT hardware_uuid FROM dbo.tbl_authentication_hardware WHERE hardware_uuid = @_hardware_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_hardware SET created_at = @_created_at, search_key_primary = @_search_key_primary,
	        search_key_secondary = @_search_key_secondary, reliability = @_reliability, is_malformed = @_is_malformed,
	        fingerprint_blob = @_fingerprint_blob
	        WHERE hardware_uuid = @_hardware_uuid
	ELSE
	    INSERT INTO dbo.tbl_authentication_hardware (hardware_uuid, created_at, search_key_primary, search_key_secondary,
	        reliability, is_malformed, fingerprint_blob)
	        VALUES (@_hardware_uuid, @_created_at, @_search_key_primary, @_search_key_secondary, @_reliability,
	        @_is_malformed, @_fingerprint_blob)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_update] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_update]
	@_hardware_uuid binary(16),
	@_created_at datetime,
	@_search_key_primary binary(20),
	@_search_key_secondary binary(20),
	@_reliability int,
	@_is_malformed int,
	@_fingerprint_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_authentication_hardware SET created_at = @_created_at, search_key_primary = @_search_key_primary,
	    search_key_secondary = @_search_key_secondary, reliability = @_reliability, is_malformed = @_is_malformed,
	    fingerprint_blob = @_fingerprint_blob
	    WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_load]
	@_hardware_uuid binary(16),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT hardware_id, hardware_uuid, created_at, search_key_primary, search_key_secondary, reliability, is_malformed,
	        fingerprint_blob
	        FROM dbo.tbl_authentication_hardware WHERE hardware_uuid = @_hardware_uuid
	ELSE IF @_load_type > 0
	    SELECT hardware_id, hardware_uuid, created_at, search_key_primary, search_key_secondary, reliability, is_malformed,
	        fingerprint_blob
	        FROM dbo.tbl_authentication_hardware WITH (UPDLOCK, SERIALIZABLE) WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_remove]
	@_hardware_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_hardware WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_get_by_primary] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_get_by_primary]
	@_search_key_primary binary(20),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware
	        WHERE search_key_primary = @_search_key_primary
	ELSE IF @_load_type > 0
	    SELECT hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware WITH (UPDLOCK, SERIALIZABLE)
	        WHERE search_key_primary = @_search_key_primary
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_get_by_primary_top] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_get_by_primary_top]
	@_search_key_primary binary(20),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT TOP(1000) hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware
	        WHERE search_key_primary = @_search_key_primary
	ELSE IF @_load_type > 0
	    SELECT TOP(1000) hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware WITH (UPDLOCK, SERIALIZABLE)
	        WHERE search_key_primary = @_search_key_primary
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_get_by_secondary] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_get_by_secondary]
	@_search_key_secondary binary(20),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware
	        WHERE search_key_secondary = @_search_key_secondary
	ELSE IF @_load_type > 0
	    SELECT hardware_uuid, fingerprint_blob FROM dbo.tbl_authentication_hardware WITH (UPDLOCK, SERIALIZABLE)
	        WHERE search_key_secondary = @_search_key_secondary
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_hardware_get_all_uuids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_hardware_get_all_uuids]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT hardware_uuid FROM dbo.tbl_authentication_hardware
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_hash_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_hash_store]
	@_hash binary(32),
	@_hardware_id int,
	@_hardware_uuid binary(16),
	@_last_seen datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT [hash] FROM dbo.tbl_authentication_device_fingerprint_hash WHERE [hash] = @_hash) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_device_fingerprint_hash
	        SET hardware_id = @_hardware_id, hardware_uuid = @_hardware_uuid, last_seen = @_last_seen
	        WHERE [hash] = @_hash
	ELSE
	    INSERT INTO dbo.tbl_authentication_device_fingerprint_hash ([hash], hardware_id, hardware_uuid, last_seen)
	        VALUES (@_hash, @_hardware_id, @_hardware_uuid, @_last_seen)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_hash_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_hash_load]
	@_hash binary(32),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT hash_id, [hash], hardware_id, hardware_uuid, last_seen
	        FROM dbo.tbl_authentication_device_fingerprint_hash WHERE [hash] = @_hash
	ELSE IF @_load_type > 0
	    SELECT hash_id, [hash], hardware_id, hardware_uuid, last_seen
	        FROM dbo.tbl_authentication_device_fingerprint_hash WITH (UPDLOCK, SERIALIZABLE) WHERE [hash] = @_hash
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_hash_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_hash_remove]
	@_hash binary(32)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_device_fingerprint_hash WHERE [hash] = @_hash
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_hash_get_by_hardware] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_hash_get_by_hardware]
	@_hardware_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT hash_id, [hash], hardware_id, hardware_uuid, last_seen
	    FROM dbo.tbl_authentication_device_fingerprint_hash WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_salt_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_salt_store]
	@_hardware_uuid binary(16),
	@_salt binary(16),
	@_last_seen datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT hardware_uuid FROM dbo.tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = @_hardware_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_device_fingerprint_salt SET salt = @_salt, last_seen = @_last_seen
	        WHERE hardware_uuid = @_hardware_uuid
	ELSE
	    INSERT INTO dbo.tbl_authentication_device_fingerprint_salt (hardware_uuid, salt, last_seen)
	        VALUES (@_hardware_uuid, @_salt, @_last_seen)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_salt_load_by_hardware] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_salt_load_by_hardware]
	@_hardware_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT hardware_uuid, salt, last_seen FROM dbo.tbl_authentication_device_fingerprint_salt
	    WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_salt_load_by_salt] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_salt_load_by_salt]
	@_salt binary(16),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT hardware_uuid, salt, last_seen FROM dbo.tbl_authentication_device_fingerprint_salt WHERE salt = @_salt
	ELSE IF @_load_type > 0
	    SELECT hardware_uuid, salt, last_seen FROM dbo.tbl_authentication_device_fingerprint_salt WITH (UPDLOCK, SERIALIZABLE)
	        WHERE salt = @_salt
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_salt_remove_by_hardware] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_salt_remove_by_hardware]
	@_hardware_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_device_fingerprint_salt WHERE hardware_uuid = @_hardware_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_fingerprint_salt_remove_by_salt] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_fingerprint_salt_remove_by_salt]
	@_salt binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_device_fingerprint_salt WHERE salt = @_salt
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_update_predefined_log_types] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_update_predefined_log_types]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT EXISTS (SELECT 1 FROM dbo.tbl_log_kf_per_source WHERE logtype = 220)
	    INSERT INTO dbo.tbl_log_kf_per_source (keyframe_no, SourceUuid_id, logtype)
	        SELECT TOP (1) 1, server_id, 220 FROM dbo.tbl_servers ORDER BY server_id
END
GO
