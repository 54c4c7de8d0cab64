/****** Object:  StoredProcedure [dbo].[usp_authentication_unanswered_cloning_questions_top] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_unanswered_cloning_questions_top]
	@_limit int,
	@_days int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_limit > 0
	    SELECT TOP(@_limit) answer, computerUuid, hardwareUuid, occurred, updatedAt, targetComputerName, sourceUuid,
	        sourceUuid_id, ticketUuid
	        FROM dbo.tblf_computercloningtickets_status
	        WHERE answer IS NULL AND occurred < DATEADD(dd, -@_days, GETDATE())
	ELSE IF @_limit = 0
	    SELECT answer, computerUuid, hardwareUuid, occurred, updatedAt, targetComputerName, sourceUuid,
	        sourceUuid_id, ticketUuid
	        FROM dbo.tblf_computercloningtickets_status
	        WHERE answer IS NULL AND occurred < DATEADD(dd, -@_days, GETDATE())
END
GO
/****** Object:  StoredProcedure [dbo].[usp_authentication_all_cloning_questions_top] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_authentication_all_cloning_questions_top]
	@_limit int,
	@_days int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF @_limit > 0
	    SELECT TOP(@_limit) answer, computerUuid, hardwareUuid, occurred, updatedAt, targetComputerName, sourceUuid,
	        sourceUuid_id, ticketUuid
	        FROM dbo.tblf_computercloningtickets_status
	        WHERE occurred < DATEADD(dd, -@_days, GETDATE())
	ELSE IF @_limit = 0
	    SELECT answer, computerUuid, hardwareUuid, occurred, updatedAt, targetComputerName, sourceUuid,
	        sourceUuid_id, ticketUuid
	        FROM dbo.tblf_computercloningtickets_status
	        WHERE occurred < DATEADD(dd, -@_days, GETDATE())
END
GO

