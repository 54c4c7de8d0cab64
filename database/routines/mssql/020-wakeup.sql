/****** Object:  StoredProcedure [dbo].[usp_wakeup_get] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_wakeup_get]
	@uuid_ binary(16)
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT TOP (1) [counter] FROM dbo.tbl_wakeup WHERE [uuid] = @uuid_
END
GO
/****** Object:  StoredProcedure [dbo].[usp_wakeup_set] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_wakeup_set]
	@uuid_ binary(16),
	@counter_ bigint
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF NOT (CASE WHEN EXISTS (SELECT [uuid] FROM dbo.tbl_wakeup WHERE [uuid] = @uuid_) THEN 1 ELSE 0 END) <> 0
		INSERT INTO dbo.tbl_wakeup ([uuid], [counter]) VALUES (@uuid_, @counter_)
	ELSE
		UPDATE dbo.tbl_wakeup SET [counter] = @counter_ WHERE [uuid] = @uuid_
END
GO
