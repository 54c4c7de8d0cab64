/****** Object:  StoredProcedure [dbo].[usp_dbserver_version] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_dbserver_version]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT CAST(@@MICROSOFTVERSION / 0x01000000 AS bigint)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_load_server_info] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_load_server_info]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT p.local_uuid, s.server_identificator, s.server_comment, s.server_mask
	FROM dbo.tbl_replication_local_peer p
	LEFT JOIN dbo.tbl_servers s ON s.server_uuid = p.local_uuid
END
GO
CREATE FUNCTION [dbo].[ufn_create_hour_interval] (@timeParam DATETIME)
RETURNS DATETIME
AS
BEGIN
	RETURN DATEADD(hour, DATEDIFF(hour, 0, @timeParam), 0)
END
GO
CREATE FUNCTION [dbo].[ufn_create_day_interval] (@timeParam DATETIME)
RETURNS DATETIME
AS
BEGIN
	RETURN DATEADD(day, DATEDIFF(day, 0, @timeParam), 0)
END
GO
CREATE FUNCTION [dbo].[ufn_create_week_interval] (@timeParam DATETIME)
RETURNS DATETIME
AS
BEGIN
	RETURN DATEADD(week, DATEDIFF(week, 0, @timeParam), 0)
END
GO
CREATE FUNCTION [dbo].[ufn_create_month_interval] (@timeParam DATETIME)
RETURNS DATETIME
AS
BEGIN
	RETURN DATEADD(month, DATEDIFF(month, 0, @timeParam), 0)
END
GO
CREATE FUNCTION [dbo].[ufn_interval_2] (@colTime DATETIME, @p1_b DATETIME, @p1_e DATETIME)
RETURNS int
AS
BEGIN
	IF @colTime > @p1_b AND @colTime <= @p1_e RETURN 0
	IF @colTime <= @p1_b RETURN 1
	IF @colTime IS NULL RETURN 2
	RETURN 3
END
GO
CREATE FUNCTION [dbo].[ufn_interval_4] (@colTime DATETIME, @p1_b DATETIME, @p1_e DATETIME, @p2_b DATETIME, @p2_e DATETIME)
RETURNS int
AS
BEGIN
	IF @colTime > @p1_b AND @colTime <= @p1_e RETURN 0
	IF @colTime > @p2_b AND @colTime <= @p2_e RETURN 1
	IF @colTime <= @p2_b RETURN 2
	IF @colTime IS NULL RETURN 3
	RETURN 4
END
GO
CREATE FUNCTION [dbo].[ufn_interval_6] (@colTime DATETIME, @p1_b DATETIME, @p1_e DATETIME, @p2_b DATETIME, @p2_e DATETIME, @p3_b DATETIME, @p3_e DATETIME)
RETURNS int
AS
BEGIN
	IF @colTime > @p1_b AND @colTime <= @p1_e RETURN 0
	IF @colTime > @p2_b AND @colTime <= @p2_e RETURN 1
	IF @colTime > @p3_b AND @colTime <= @p3_e RETURN 2
	IF @colTime <= @p3_b RETURN 3
	IF @colTime IS NULL RETURN 4
	RETURN 5
END
GO
