/****** Object:  StoredProcedure [dbo].[usp_competence_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competence_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_uuid FROM dbo.tbl_competences WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_to_security_groups_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_to_security_groups_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid FROM dbo.tbl_competences_to_security_groups WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_uuid FROM dbo.tbl_security_groups WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_uuid FROM dbo.tbl_security_users WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_to_users_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_to_users_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid FROM dbo.tbl_security_groups_to_users WHERE removed = 0
END
GO
