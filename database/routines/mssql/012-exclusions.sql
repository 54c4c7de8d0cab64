/****** Object:  StoredProcedure [dbo].[usp_exclusions_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_exclusions_store]
	@_exclusion_id int,
	@_exclusion_uuid binary(16),
	@_criteria nvarchar(1024),
	@_description nvarchar(1024),
	@_policy_uuid binary(16),
	@_policy_id int,
	@_user_uuid binary(16),
	@_exclusion_data varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT 1 FROM dbo.tbl_exclusions WHERE exclusion_uuid = @_exclusion_uuid)
		UPDATE dbo.tbl_exclusions SET criteria = @_criteria, description = @_description, policy_uuid = @_policy_uuid,
			policy_id = @_policy_id, user_uuid = @_user_uuid, exclusion_data = @_exclusion_data
			WHERE exclusion_uuid = @_exclusion_uuid
	ELSE
		INSERT INTO dbo.tbl_exclusions (exclusion_id, exclusion_uuid, criteria, description, policy_uuid, policy_id, user_uuid, exclusion_data)
			VALUES (@_exclusion_id, @_exclusion_uuid, @_criteria, @_description, @_policy_uuid, @_policy_id,
			@_user_uuid, @_exclusion_data)
END
GO
