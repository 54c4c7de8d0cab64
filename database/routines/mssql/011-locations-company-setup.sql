/****** Object:  StoredProcedure [dbo].[usp_locations_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_locations_store]
	@_location_id nchar(36),
	@_parent_location_id nchar(36),
	@_static_group_uuid binary(16),
	@_location_name nvarchar(1024),
	@_location_type int,
	@_is_linked int,
	@_is_prepared int,
	@_location_suffix nvarchar(128)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT 1 FROM dbo.tbl_locations WHERE location_id = @_location_id)
		UPDATE dbo.tbl_locations SET location_id = @_location_id, parent_location_id = @_parent_location_id,
			static_group_uuid = @_static_group_uuid, location_name = @_location_name,
			location_type = @_location_type, is_linked = @_is_linked, is_prepared = @_is_prepared,
			location_suffix = @_location_suffix
			WHERE location_id = @_location_id
	ELSE
		INSERT INTO dbo.tbl_locations (location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked, is_prepared, location_suffix)
			VALUES (@_location_id, @_parent_location_id, @_static_group_uuid, @_location_name, @_location_type,
			@_is_linked, @_is_prepared, @_location_suffix)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_locations_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_locations_load]
	@_location_id nchar(36)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked, is_prepared, location_suffix
		FROM dbo.tbl_locations WHERE location_id = @_location_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_locations_get_by_static_group_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_locations_get_by_static_group_uuid]
	@_static_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked, is_prepared, location_suffix
		FROM dbo.tbl_locations WHERE static_group_uuid = @_static_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_locations_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_locations_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT location_id, parent_location_id, static_group_uuid, location_name, location_type, is_linked, is_prepared, location_suffix
		FROM dbo.tbl_locations
END
GO
/****** Object:  StoredProcedure [dbo].[usp_locations_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_locations_remove]
	@_location_id nchar(36)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_locations WHERE location_id = @_location_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_company_setup_configuration_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_company_setup_configuration_store]
	@_user_uuid binary(16),
	@_configuration_blob varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT 1 FROM dbo.tbl_company_setup_configuration WHERE user_uuid = @_user_uuid)
		UPDATE dbo.tbl_company_setup_configuration SET user_uuid = @_user_uuid, configuration_blob = @_configuration_blob
			WHERE user_uuid = @_user_uuid
	ELSE
		INSERT INTO dbo.tbl_company_setup_configuration (user_uuid, configuration_blob)
			VALUES (@_user_uuid, @_configuration_blob)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_company_setup_configuration_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_company_setup_configuration_load]
	@_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT configuration_blob FROM dbo.tbl_company_setup_configuration WHERE user_uuid = @_user_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_notification_redirect_links_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_notification_redirect_links_get]
	@object_key binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT object_key, created_at, static_object_uuid, notification_object_data
		FROM dbo.tbl_automation_notification_redirect_links WHERE object_key = @object_key
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_notification_redirect_links_get_by_static_object] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_notification_redirect_links_get_by_static_object]
	@static_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT object_key FROM dbo.tbl_automation_notification_redirect_links
		WHERE static_object_uuid = @static_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_notification_redirect_links_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_notification_redirect_links_store]
	@object_key binary(16),
	@created_at datetime,
	@notification_object_data varbinary(max),
	@static_object_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT 1 FROM dbo.tbl_automation_notification_redirect_links WHERE object_key = @object_key)
		UPDATE dbo.tbl_automation_notification_redirect_links SET created_at = @created_at, notification_object_data = @notification_object_data,
			static_object_uuid = @static_object_uuid
			WHERE object_key = @object_key
	ELSE
		INSERT INTO dbo.tbl_automation_notification_redirect_links (object_key, created_at, notification_object_data, static_object_uuid)
			VALUES (@object_key, @created_at, @notification_object_data, @static_object_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_automation_notification_redirect_links_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_automation_notification_redirect_links_remove]
	@object_key binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_automation_notification_redirect_links WHERE object_key = @object_key
END
GO
