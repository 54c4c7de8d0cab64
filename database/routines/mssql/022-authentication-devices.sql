/****** Object:  StoredProcedure [dbo].[usp_authentication_device_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_store]
	@_device_uuid binary(16),
	@_hardware_uuid binary(16),
	@_created_at datetime,
	@_is_master int,
	@_last_login datetime,
	@_is_hardware_malformed int,
	@_master_settings varbinary(max),
	@_master_device_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT device_uuid FROM dbo.tbl_authentication_device WHERE device_uuid = @_device_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_device SET hardware_uuid = @_hardware_uuid, is_master = @_is_master,
	        created_at = @_created_at, master_settings = @_master_settings,
	        is_hardware_malformed = @_is_hardware_malformed, last_login = @_last_login,
	        master_device_uuid = @_master_device_uuid
	        WHERE device_uuid = @_device_uuid
	ELSE
	    INSERT INTO dbo.tbl_authentication_device (device_uuid, hardware_uuid, created_at, is_master, last_login,
	        is_hardware_malformed, master_settings, master_device_uuid)
	        VALUES (@_device_uuid, @_hardware_uuid, @_created_at, @_is_master, @_last_login, @_is_hardware_malformed,
	        @_master_settings, @_master_device_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_update] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_update]
	@_device_uuid binary(16),
	@_hardware_uuid binary(16),
	@_created_at datetime,
	@_is_master int,
	@_last_login datetime,
	@_is_hardware_malformed int,
	@_master_settings varbinary(max),
	@_master_device_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_authentication_device SET hardware_uuid = @_hardware_uuid, is_master = @_is_master,
	    created_at = @_created_at, master_settings = @_master_settings,
	    is_hardware_malformed = @_is_hardware_malformed, last_login = @_last_login,
	    master_device_uuid = @_master_device_uuid
	    WHERE device_uuid = @_device_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_load]
	@_device_uuid binary(16),
	@_load_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_load_type = 0
	    SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
	        master_device_uuid, master_settings
	        FROM dbo.tbl_authentication_device WHERE device_uuid = @_device_uuid
	ELSE IF @_load_type > 0
	    SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
	        master_device_uuid, master_settings
	        FROM dbo.tbl_authentication_device WITH (UPDLOCK, SERIALIZABLE) WHERE device_uuid = @_device_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_load_all_device_uuids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_load_all_device_uuids]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT device_uuid FROM dbo.tbl_authentication_device WITH (UPDLOCK, SERIALIZABLE)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_remove]
	@_device_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_device WHERE device_uuid = @_device_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_device_get_by_hardware] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_device_get_by_hardware]
	@_hardware_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT device_id, device_uuid, hardware_uuid, created_at, is_master, last_login, is_hardware_malformed,
	    master_device_uuid, master_settings
	    FROM dbo.tbl_authentication_device WHERE hardware_uuid = @_hardware_uuid
	    ORDER BY CASE WHEN last_login IS NULL THEN 1 ELSE 0 END, last_login DESC
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_collision_token_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_collision_token_store]
	@_device_uuid binary(16),
	@_collision_token varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT device_uuid FROM dbo.tbl_authentication_collision_token WHERE device_uuid = @_device_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_collision_token SET collision_token = @_collision_token
	        WHERE device_uuid = @_device_uuid
	ELSE
	    INSERT INTO dbo.tbl_authentication_collision_token (device_uuid, collision_token)
	        VALUES (@_device_uuid, @_collision_token)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_collision_token_get_by_device_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_collision_token_get_by_device_uuid]
	@_device_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT collision_token FROM dbo.tbl_authentication_collision_token WHERE device_uuid = @_device_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_collision_token_remove_by_device_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_collision_token_remove_by_device_uuid]
	@_device_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_collision_token WHERE device_uuid = @_device_uuid
END
GO
