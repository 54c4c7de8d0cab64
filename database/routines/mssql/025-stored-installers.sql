/****** Object:  StoredProcedure [dbo].[usp_stored_installers_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_load]
	@_stored_installer_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT installer_id, installer_uuid, installer_name, installer_description, installer_expiration_timestamp,
	    installer_type, installer_agent_initial_group_id, installer_agent_certificate_description, removed,
	    installer_data, installer_internal_metadata
	    FROM dbo.tbl_stored_installers WHERE installer_uuid = @_stored_installer_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_stored_installers_load_all_valid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_load_all_valid]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT installer_id, installer_uuid, installer_name, installer_description, installer_expiration_timestamp,
	    installer_type, installer_agent_initial_group_id, installer_agent_certificate_description, removed,
	    installer_isvalid, installer_invalid_reason, installer_data, installer_internal_metadata
	    FROM dbo.tbl_stored_installers WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_stored_installers_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_store]
	@_installer_id int,
	@_installer_uuid binary(16),
	@_installer_name nvarchar(1024),
	@_installer_description nvarchar(1024),
	@_installer_expiration_timestamp datetime,
	@_installer_type bigint,
	@_installer_agent_initial_group_id int,
	@_installer_agent_certificate_description nvarchar(1024),
	@_installer_endpoint_policy_id int,
	@_installer_endpoint_repository_app_name nvarchar(256),
	@_installer_endpoint_repository_package_lang nvarchar(256),
	@_removed int,
	@_installer_data varbinary(max),
	@_installer_internal_metadata varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT installer_uuid FROM dbo.tbl_stored_installers WHERE installer_uuid = @_installer_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_stored_installers SET installer_id = @_installer_id, installer_name = @_installer_name,
	        installer_description = @_installer_description,
	        installer_expiration_timestamp = @_installer_expiration_timestamp, installer_type = @_installer_type,
	        installer_agent_initial_group_id = @_installer_agent_initial_group_id,
	        installer_agent_certificate_description = @_installer_agent_certificate_description,
	        installer_endpoint_policy_id = @_installer_endpoint_policy_id,
	        installer_endpoint_repository_app_name = @_installer_endpoint_repository_app_name,
	        installer_endpoint_repository_package_lang = @_installer_endpoint_repository_package_lang,
	        removed = @_removed, installer_data = @_installer_data,
	        installer_internal_metadata = @_installer_internal_metadata
	        WHERE installer_uuid = @_installer_uuid
	ELSE
	    INSERT INTO dbo.tbl_stored_installers (installer_id, installer_uuid, installer_name, installer_description,
	        installer_expiration_timestamp, installer_type, installer_agent_initial_group_id,
	        installer_agent_certificate_description, installer_endpoint_policy_id, installer_endpoint_repository_app_name,
	        installer_endpoint_repository_package_lang, removed, installer_data, installer_internal_metadata)
	        VALUES (@_installer_id, @_installer_uuid, @_installer_name, @_installer_description,
	        @_installer_expiration_timestamp, @_installer_type, @_installer_agent_initial_group_id,
	        @_installer_agent_certificate_description, @_installer_endpoint_policy_id,
	        @_installer_endpoint_repository_app_name, @_installer_endpoint_repository_package_lang, @_removed,
	        @_installer_data, @_installer_internal_metadata)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_stored_installers_metadata_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_metadata_store]
	@_installer_uuid binary(16),
	@_installer_expiration_timestamp datetime,
	@_installer_internal_metadata varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_stored_installers SET installer_expiration_timestamp = @_installer_expiration_timestamp,
	    installer_internal_metadata = @_installer_internal_metadata
	    WHERE installer_uuid = @_installer_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_stored_installers_set_invalid_by_reference] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_set_invalid_by_reference]
	@_installer_uuid binary(16),
	@_invalidation_reason bigint,
	@_referenced_object_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_stored_installers SET installer_isvalid = 0, installer_invalid_reason = @_invalidation_reason
	    WHERE installer_uuid = @_installer_uuid
	UPDATE dbo.tbl_stored_installers SET installer_agent_initial_group_id = NULL
	    WHERE installer_uuid = @_installer_uuid AND installer_agent_initial_group_id = @_referenced_object_id
	UPDATE dbo.tbl_stored_installers SET installer_endpoint_policy_id = NULL
	    WHERE installer_uuid = @_installer_uuid AND installer_endpoint_policy_id = @_referenced_object_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_stored_installers_set_valid_by_reference] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_stored_installers_set_valid_by_reference]
	@_installer_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_stored_installers SET installer_isvalid = 1, installer_invalid_reason = -1
	    WHERE installer_uuid = @_installer_uuid
END
GO
