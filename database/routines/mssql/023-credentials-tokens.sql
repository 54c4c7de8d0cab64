/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_store]
	@_authenticator_uuid binary(16),
	@_authenticator_type int,
	@_entity_uuid binary(16),
	@_entity_type int,
	@_authenticator_value varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT authenticator_uuid FROM dbo.tbl_authentication_credential WHERE authenticator_type = @_authenticator_type AND entity_uuid = @_entity_uuid AND entity_type = @_entity_type) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_credential SET authenticator_value = @_authenticator_value
	        WHERE authenticator_type = @_authenticator_type AND entity_uuid = @_entity_uuid
	        AND entity_type = @_entity_type
	ELSE
	    INSERT INTO dbo.tbl_authentication_credential (authenticator_uuid, authenticator_type, entity_uuid, entity_type,
	        authenticator_value)
	        VALUES (@_authenticator_uuid, @_authenticator_type, @_entity_uuid, @_entity_type, @_authenticator_value)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_update] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_update]
	@_authenticator_type int,
	@_entity_uuid binary(16),
	@_entity_type int,
	@_authenticator_value varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_authentication_credential SET authenticator_value = @_authenticator_value
	    WHERE authenticator_type = @_authenticator_type AND entity_uuid = @_entity_uuid AND entity_type = @_entity_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_get_by_uuid]
	@_authenticator_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT authenticator_id, authenticator_uuid, authenticator_type, entity_uuid, entity_type, authenticator_value
	    FROM dbo.tbl_authentication_credential WHERE authenticator_uuid = @_authenticator_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_remove_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_remove_by_uuid]
	@_authenticator_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_credential WHERE authenticator_uuid = @_authenticator_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_get_uuids_by_entity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_get_uuids_by_entity]
	@_entity_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT authenticator_uuid FROM dbo.tbl_authentication_credential WHERE entity_uuid = @_entity_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_credential_get_authenticators_by_entity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_credential_get_authenticators_by_entity]
	@_entity_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT authenticator_uuid, authenticator_type, authenticator_value
	    FROM dbo.tbl_authentication_credential WHERE entity_uuid = @_entity_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_store]
	@_session_token_uuid binary(16),
	@_token_value varbinary(max),
	@_issued_at datetime,
	@_expiration_date datetime,
	@_is_revoked int,
	@_entity_uuid binary(16),
	@_entity_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT session_token_uuid FROM dbo.tbl_authentication_session_token WHERE session_token_uuid = @_session_token_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_authentication_session_token SET token_value = @_token_value, issued_at = @_issued_at,
	        expiration_date = @_expiration_date, is_revoked = @_is_revoked, entity_uuid = @_entity_uuid,
	        entity_type = @_entity_type
	        WHERE session_token_uuid = @_session_token_uuid
	ELSE
	    INSERT INTO dbo.tbl_authentication_session_token (session_token_uuid, token_value, issued_at, expiration_date,
	        is_revoked, entity_uuid, entity_type)
	        VALUES (@_session_token_uuid, @_token_value, @_issued_at, @_expiration_date, @_is_revoked, @_entity_uuid,
	        @_entity_type)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_update] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_update]
	@_session_token_uuid binary(16),
	@_token_value varbinary(max),
	@_issued_at datetime,
	@_expiration_date datetime,
	@_is_revoked int,
	@_entity_uuid binary(16),
	@_entity_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_authentication_session_token SET token_value = @_token_value, issued_at = @_issued_at,
	    expiration_date = @_expiration_date, is_revoked = @_is_revoked, entity_uuid = @_entity_uuid,
	    entity_type = @_entity_type
	    WHERE session_token_uuid = @_session_token_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_get_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_get_by_uuid]
	@_session_token_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
	    token_value
	    FROM dbo.tbl_authentication_session_token WHERE session_token_uuid = @_session_token_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_get_by_value] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_get_by_value]
	@_token_value varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
	    token_value
	    FROM dbo.tbl_authentication_session_token WHERE token_value = @_token_value
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_get_by_entity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_get_by_entity]
	@_entity_uuid binary(16),
	@_entity_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid, entity_type,
	    token_value
	    FROM dbo.tbl_authentication_session_token WHERE entity_uuid = @_entity_uuid AND entity_type = @_entity_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_get_first_tokens] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_get_first_tokens]
	@_limit int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT TOP (@_limit) session_token_id, session_token_uuid, issued_at, expiration_date, is_revoked, entity_uuid,
	    entity_type, token_value
	    FROM dbo.tbl_authentication_session_token
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_remove_by_uuid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_remove_by_uuid]
	@_session_token_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_session_token WHERE session_token_uuid = @_session_token_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_session_token_remove_by_expiration_date] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_session_token_remove_by_expiration_date]
	@_expiration_date datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_session_token WHERE expiration_date < @_expiration_date
END
GO
/****** Object:  StoredProcedure [dbo].[usp_access_token_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_access_token_store]
	@token_id int,
	@token_uuid binary(16),
	@parent_id int,
	@parent_uuid binary(16),
	@token_value varbinary(max),
	@audience int,
	@issued_at datetime,
	@expiration_date datetime,
	@revoked int,
	@removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT token_uuid FROM dbo.tbl_access_tokens WHERE token_uuid = @token_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_access_tokens SET revoked = @revoked, removed = @removed WHERE token_uuid = @token_uuid
	ELSE
	    INSERT INTO dbo.tbl_access_tokens (token_id, token_uuid, parent_id, parent_uuid, token_value, audience, issued_at,
	        expiration_date, revoked, removed)
	        VALUES (@token_id, @token_uuid, @parent_id, @parent_uuid, @token_value, @audience, @issued_at,
	        @expiration_date, @revoked, @removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_access_token_get_by_value] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_access_token_get_by_value]
	@_token_value varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT token_id, token_uuid, parent_id, parent_uuid, audience, issued_at, expiration_date, revoked, removed,
	    token_value
	    FROM dbo.tbl_access_tokens WHERE token_value = @_token_value
END
GO
/****** Object:  StoredProcedure [dbo].[usp_access_token_register_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_access_token_register_store]
	@token_id int,
	@token_uuid binary(16),
	@entity_uuid binary(16),
	@last_connection_time datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT token_uuid FROM dbo.tbl_access_tokens_register WHERE token_uuid = @token_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_access_tokens_register SET entity_uuid = @entity_uuid, last_connection_time = @last_connection_time
	        WHERE token_uuid = @token_uuid
	ELSE
	    INSERT INTO dbo.tbl_access_tokens_register (token_id, token_uuid, entity_uuid, last_connection_time)
	        VALUES (@token_id, @token_uuid, @entity_uuid, @last_connection_time)
END
GO
