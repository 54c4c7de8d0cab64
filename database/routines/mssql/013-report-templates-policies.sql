/****** Object:  StoredProcedure [dbo].[usp_report_template_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_store]
	@_id int,
	@_uuid binary(16),
	@_category_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_charttype int,
	@_removed int,
	@_data varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT template_uuid FROM dbo.tbl_report_templates WHERE template_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_report_templates SET template_id = @_id, template_uuid = @_uuid, category_uuid = @_category_uuid, template_name = @_name, template_comment = @_comment, template_charttype = @_charttype, removed = @_removed, template_data = @_data
			WHERE template_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_report_templates (template_id, template_uuid, category_uuid, template_name, template_comment, template_charttype, removed, template_data)
			VALUES (@_id, @_uuid, @_category_uuid, @_name, @_comment, @_charttype, @_removed, @_data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, category_uuid, template_name, template_comment, template_charttype, removed, template_data FROM dbo.tbl_report_templates WHERE template_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_get_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_get_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_id, template_uuid, category_uuid, template_name, template_comment, template_charttype, removed, template_data FROM dbo.tbl_report_templates WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_get_by_name] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_get_by_name]
	@_name nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_uuid FROM dbo.tbl_report_templates WHERE template_name = @_name AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_get_by_category] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_get_by_category]
	@_category_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT template_uuid FROM dbo.tbl_report_templates WHERE category_uuid = @_category_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_category_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_category_store]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT category_uuid FROM dbo.tbl_report_template_categories WHERE category_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_report_template_categories SET category_id = @_id, category_uuid = @_uuid, category_name = @_name, category_comment = @_comment, removed = @_removed
			WHERE category_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_report_template_categories (category_id, category_uuid, category_name, category_comment, removed)
			VALUES (@_id, @_uuid, @_name, @_comment, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_category_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_category_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT category_id, category_uuid, category_name, category_comment, removed FROM dbo.tbl_report_template_categories WHERE category_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_report_template_category_get_by_name] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_report_template_category_get_by_name]
	@_name nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT category_uuid FROM dbo.tbl_report_template_categories WHERE category_name = @_name AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_policy_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_policy_store]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_description nvarchar(1024),
	@_product nvarchar(255),
	@_removed int,
	@_data varbinary(max),
	@_is_locked int,
	@_envelope_for int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT policy_uuid FROM dbo.tbl_policies WHERE policy_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_policies SET policy_name = @_name, policy_description = @_description, policy_product = @_product, policy_data = @_data, removed = @_removed, is_locked = @_is_locked, envelope_for = @_envelope_for
			WHERE policy_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_policies (policy_id, policy_uuid, policy_name, policy_description, policy_product, removed, policy_data, is_locked, envelope_for)
			VALUES (@_id, @_uuid, @_name, @_description, @_product, @_removed, @_data, @_is_locked, @_envelope_for)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_policy_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_policy_load]
	@_policy_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT policy_id, policy_uuid, policy_name, policy_description, policy_product, removed, is_locked, envelope_for, policy_data FROM dbo.tbl_policies WHERE policy_uuid = @_policy_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_policy_get_by_name_product] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_policy_get_by_name_product]
	@_policy_name nvarchar(1024),
	@_policy_product nvarchar(255)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT policy_uuid FROM dbo.tbl_policies WHERE policy_name = @_policy_name AND policy_product = @_policy_product AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_policy_get_all_uuids] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_policy_get_all_uuids]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT policy_uuid FROM dbo.tbl_policies WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_store]
	@_relation_id int,
	@_relation_uuid binary(16),
	@_relation_type int,
	@_parent_id int,
	@_parent_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT relation_uuid FROM dbo.tbl_policies_relations WHERE relation_uuid = @_relation_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_policies_relations SET relation_type = @_relation_type, parent_id = @_parent_id, parent_uuid = @_parent_uuid, removed = @_removed
			WHERE relation_uuid = @_relation_uuid
	ELSE
		INSERT INTO dbo.tbl_policies_relations (relation_id, relation_uuid, relation_type, parent_id, parent_uuid, removed)
			VALUES (@_relation_id, @_relation_uuid, @_relation_type, @_parent_id, @_parent_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_load]
	@_relation_uuid binary(16),
	@_relation_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_id, relation_uuid, relation_type, parent_id, parent_uuid, removed FROM dbo.tbl_policies_relations WHERE relation_uuid = @_relation_uuid AND relation_type = @_relation_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_get_by_parent] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_get_by_parent]
	@_parent_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid FROM dbo.tbl_policies_relations WHERE parent_uuid = @_parent_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_get_by_policy] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_get_by_policy]
	@_policy_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT r.relation_uuid, r.relation_type FROM dbo.tbl_policies_associations a
		JOIN dbo.tbl_policies_relations r ON r.relation_id = a.relation_id
		WHERE a.policy_uuid = @_policy_uuid AND r.removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_associations_add] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_associations_add]
	@_relation_id int,
	@_relation_uuid binary(16),
	@_policy_id int,
	@_policy_uuid binary(16),
	@_priority int,
	@_assignment_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	INSERT INTO dbo.tbl_policies_associations (relation_id, relation_uuid, policy_id, policy_uuid, priority, assignment_uuid)
		VALUES (@_relation_id, @_relation_uuid, @_policy_id, @_policy_uuid, @_priority, @_assignment_uuid)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_associations_clear] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_associations_clear]
	@_relation_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_policies_associations WHERE relation_id = @_relation_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_policies_relation_associations_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_policies_relation_associations_load]
	@_relation_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_id, relation_uuid, policy_id, policy_uuid, priority, assignment_uuid FROM dbo.tbl_policies_associations WHERE relation_id = @_relation_id ORDER BY priority ASC
END
GO
