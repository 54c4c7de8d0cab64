SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
/****** Object:  UserDefinedFunction [dbo].[ufn_uuid_str_to_binary] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE FUNCTION [dbo].[ufn_uuid_str_to_binary]
(
	@_uuid nchar(36)
)
RETURNS binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	RETURN CONVERT(binary(16), REPLACE(@_uuid, '-', ''), 2)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_create_table_computers_aggr_ids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_create_table_computers_aggr_ids]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF OBJECT_ID('tempdb.dbo.#tbl_computers_aggr_ids') IS NOT NULL
		DROP TABLE #tbl_computers_aggr_ids
END
GO
/****** Object:  StoredProcedure [dbo].[usp_create_table_all_group_ids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_create_table_all_group_ids]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF OBJECT_ID('tempdb.dbo.#tbl_all_group_ids') IS NOT NULL
		DROP TABLE #tbl_all_group_ids
END
GO
/****** Object:  UserDefinedFunction [dbo].[ufn_uuid_str_to_id] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE FUNCTION [dbo].[ufn_uuid_str_to_id]
(
	@uuidName char(36)
)
RETURNS int
WITH EXECUTE AS CALLER
AS
BEGIN
	DECLARE @id int
	SELECT @id = object_id FROM dbo.tbl_static_object_ids WHERE object_uuid = dbo.ufn_uuid_str_to_binary(@uuidName)
	RETURN @id
END
GO
