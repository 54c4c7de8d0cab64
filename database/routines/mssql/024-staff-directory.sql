/****** Object:  StoredProcedure [dbo].[usp_staff_user_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_user_remove]
	@staff_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_staff_user WHERE staff_user_uuid = @staff_user_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_group_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_group_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description,
	    data
	    FROM dbo.tbl_staff_group WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_group_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_group_load]
	@staff_group_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description,
	    data
	    FROM dbo.tbl_staff_group WHERE staff_group_uuid = @staff_group_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_group_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_group_store]
	@staff_group_id int,
	@staff_group_uuid binary(16),
	@parentId int,
	@parentUuid binary(16),
	@removed int,
	@name nvarchar(1024),
	@description nvarchar(1024),
	@sid nvarchar(1024),
	@data varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT staff_group_uuid FROM dbo.tbl_staff_group WHERE staff_group_uuid = @staff_group_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_staff_group SET staff_group_id = @staff_group_id, parent_staff_group_id = @parentId,
	        parent_staff_group_uuid = @parentUuid, removed = @removed, name = @name, description = @description,
	        sid = @sid, data = @data
	        WHERE staff_group_uuid = @staff_group_uuid
	ELSE
	    INSERT INTO dbo.tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid,
	        removed, name, description, sid, data)
	        VALUES (@staff_group_id, @staff_group_uuid, @parentId, @parentUuid, @removed, @name, @description, @sid,
	        @data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_relation_get_by_computer] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_relation_get_by_computer]
	@computer_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
	    FROM dbo.tbl_staff_relations WHERE computer_id = @computer_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_relation_get_by_user] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_relation_get_by_user]
	@staff_user_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
	    FROM dbo.tbl_staff_relations WHERE staff_user_id = @staff_user_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_relation_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_relation_load]
	@relation_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
	    FROM dbo.tbl_staff_relations WHERE relation_uuid = @relation_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_relation_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_relation_store]
	@relation_id int,
	@relation_uuid binary(16),
	@removed int,
	@staff_user_uuid binary(16),
	@staff_user_id int,
	@computer_uuid binary(16),
	@computer_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT relation_uuid FROM dbo.tbl_staff_relations WHERE relation_uuid = @relation_uuid) THEN 1 ELSE 0 END) <> 0
	    UPDATE dbo.tbl_staff_relations SET relation_id = @relation_id, removed = @removed,
	        staff_user_uuid = @staff_user_uuid, staff_user_id = @staff_user_id, computer_uuid = @computer_uuid,
	        computer_id = @computer_id
	        WHERE relation_uuid = @relation_uuid
	ELSE
	    INSERT INTO dbo.tbl_staff_relations (relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id,
	        computer_uuid, computer_id)
	        VALUES (@relation_id, @relation_uuid, @removed, @staff_user_uuid, @staff_user_id, @computer_uuid,
	        @computer_id)
END
GO
