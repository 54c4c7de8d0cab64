/****** Object:  StoredProcedure [dbo].[usp_security_users_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_store]
	@_id int,
	@_uuid binary(16),
	@_login nvarchar(1024),
	@_comment nvarchar(1024),
	@_full_name nvarchar(1024),
	@_email nvarchar(1024),
	@_phone nvarchar(1024),
	@_password_change_timestamp datetime,
	@_native int,
	@_auto_logout_time_in_minutes int,
	@_change_password_on_next_logon int,
	@_password_expiration_interval_in_days int,
	@_disabled int,
	@_two_factor_auth_enabled int,
	@_two_factor_auth_type int,
	@_two_factor_auth_is_locked int,
	@_two_factor_auth_app_link nvarchar(1024),
	@_home_group_uuid binary(16),
	@_removed int,
	@_password_hash varbinary(max),
	@_password_salt varbinary(max),
	@_user_state varbinary(max),
	@_two_factor_auth_state varbinary(max)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT user_uuid FROM dbo.tbl_security_users WHERE user_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_security_users SET user_login = @_login, user_comment = @_comment, user_full_name = @_full_name, user_email = @_email, user_phone = @_phone, password_change_timestamp = ISNULL(@_password_change_timestamp, GETDATE()), native = @_native, auto_logout_time_in_minutes = @_auto_logout_time_in_minutes, change_password_on_next_logon = @_change_password_on_next_logon, password_expiration_interval_in_days = @_password_expiration_interval_in_days, disabled = @_disabled, two_factor_auth_enabled = @_two_factor_auth_enabled, two_factor_auth_type = @_two_factor_auth_type, two_factor_auth_is_locked = @_two_factor_auth_is_locked, two_factor_auth_app_link = @_two_factor_auth_app_link, home_group_uuid = @_home_group_uuid, removed = @_removed, user_password_hash = @_password_hash, user_password_salt = @_password_salt, user_state = @_user_state, two_factor_auth_state = @_two_factor_auth_state
			WHERE user_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_security_users (user_id, user_uuid, user_login, user_comment, user_full_name, user_email, user_phone, password_change_timestamp, native, auto_logout_time_in_minutes, change_password_on_next_logon, password_expiration_interval_in_days, disabled, two_factor_auth_enabled, two_factor_auth_type, two_factor_auth_is_locked, two_factor_auth_app_link, home_group_uuid, removed, user_password_hash, user_password_salt, user_state, two_factor_auth_state)
			VALUES (@_id, @_uuid, @_login, @_comment, @_full_name, @_email, @_phone, ISNULL(@_password_change_timestamp, GETDATE()), @_native, @_auto_logout_time_in_minutes, @_change_password_on_next_logon, @_password_expiration_interval_in_days, @_disabled, @_two_factor_auth_enabled, @_two_factor_auth_type, @_two_factor_auth_is_locked, @_two_factor_auth_app_link, @_home_group_uuid, @_removed, @_password_hash, @_password_salt, @_user_state, @_two_factor_auth_state)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_id, user_uuid, user_login, user_comment, user_full_name, user_email, user_phone, password_change_timestamp, native, auto_logout_time_in_minutes, change_password_on_next_logon, password_expiration_interval_in_days, disabled, two_factor_auth_enabled, two_factor_auth_type, two_factor_auth_is_locked, two_factor_auth_app_link, home_group_uuid, removed, user_password_hash, user_password_salt, user_state, two_factor_auth_state FROM dbo.tbl_security_users WHERE user_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_get_by_login] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_get_by_login]
	@_login nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_uuid FROM dbo.tbl_security_users WHERE user_login = @_login AND native = 1 AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_get_by_comment] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_get_by_comment]
	@_comment nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_uuid FROM dbo.tbl_security_users WHERE user_comment = @_comment AND native = 0 AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_load_access_rights] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_load_access_rights]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	-- One row per path from an access right through an assignment and a
	-- membership to an account; merging them is left to the caller.
	SELECT u.user_uuid, u.home_group_uuid, c.competence_uuid, r.object_uuid, r.read_access, r.use_access,
		r.write_access
		FROM dbo.tbl_competence_access_rights r
		JOIN dbo.tbl_competences c ON c.competence_id = r.competence_id
		JOIN dbo.tbl_competences_to_security_groups cg ON cg.competence_id = c.competence_id
		JOIN dbo.tbl_security_groups g ON g.group_id = cg.group_id
		JOIN dbo.tbl_security_groups_to_users gu ON gu.group_id = g.group_id
		JOIN dbo.tbl_security_users u ON u.user_id = gu.user_id
		WHERE c.removed = 0 AND cg.removed = 0 AND g.removed = 0 AND gu.removed = 0 AND u.removed = 0
			AND g.disabled = 0 AND u.disabled = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_store]
	@_id int,
	@_uuid binary(16),
	@_name nvarchar(1024),
	@_comment nvarchar(1024),
	@_email nvarchar(1024),
	@_phone nvarchar(1024),
	@_sid nvarchar(1024),
	@_native int,
	@_auto_logout_time_in_minutes int,
	@_disabled int,
	@_two_factor_auth_enabled int,
	@_two_factor_auth_type int,
	@_home_group_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT group_uuid FROM dbo.tbl_security_groups WHERE group_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_security_groups SET group_name = @_name, group_comment = @_comment, group_email = @_email, group_phone = @_phone, group_sid = @_sid, native = @_native, auto_logout_time_in_minutes = @_auto_logout_time_in_minutes, disabled = @_disabled, two_factor_auth_enabled = @_two_factor_auth_enabled, two_factor_auth_type = @_two_factor_auth_type, home_group_uuid = @_home_group_uuid, removed = @_removed
			WHERE group_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_security_groups (group_id, group_uuid, group_name, group_comment, group_email, group_phone, group_sid, native, auto_logout_time_in_minutes, disabled, two_factor_auth_enabled, two_factor_auth_type, home_group_uuid, removed)
			VALUES (@_id, @_uuid, @_name, @_comment, @_email, @_phone, @_sid, @_native, @_auto_logout_time_in_minutes, @_disabled, @_two_factor_auth_enabled, @_two_factor_auth_type, @_home_group_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_id, group_uuid, group_name, group_comment, group_email, group_phone, group_sid, native, auto_logout_time_in_minutes, disabled, two_factor_auth_enabled, two_factor_auth_type, home_group_uuid, removed FROM dbo.tbl_security_groups WHERE group_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_get_by_sid] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_get_by_sid]
	@_sid nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT group_uuid FROM dbo.tbl_security_groups WHERE group_sid = @_sid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_to_users_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_to_users_store]
	@_relation_uuid binary(16),
	@_group_id int,
	@_group_uuid binary(16),
	@_user_id int,
	@_user_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT relation_uuid FROM dbo.tbl_security_groups_to_users WHERE relation_uuid = @_relation_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_security_groups_to_users SET removed = @_removed
			WHERE relation_uuid = @_relation_uuid
	ELSE
		INSERT INTO dbo.tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid, removed)
			VALUES (@_relation_uuid, @_group_id, @_group_uuid, @_user_id, @_user_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_to_users_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_to_users_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, group_id, group_uuid, user_id, user_uuid, removed FROM dbo.tbl_security_groups_to_users WHERE relation_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_users_get_by_group] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_users_get_by_group]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, user_uuid FROM dbo.tbl_security_groups_to_users WHERE group_uuid = @_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_get_by_user] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_get_by_user]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, group_uuid FROM dbo.tbl_security_groups_to_users WHERE user_uuid = @_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_store]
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
	IF (CASE WHEN EXISTS (SELECT competence_uuid FROM dbo.tbl_competences WHERE competence_uuid = @_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_competences SET competence_name = @_name, competence_comment = @_comment, removed = @_removed
			WHERE competence_uuid = @_uuid
	ELSE
		INSERT INTO dbo.tbl_competences (competence_id, competence_uuid, competence_name, competence_comment, removed)
			VALUES (@_id, @_uuid, @_name, @_comment, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_id, competence_uuid, competence_name, competence_comment, removed FROM dbo.tbl_competences WHERE competence_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competence_get_by_name] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competence_get_by_name]
	@_name nvarchar(1024)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_uuid FROM dbo.tbl_competences WHERE competence_name = @_name AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_to_security_groups_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_to_security_groups_store]
	@_relation_uuid binary(16),
	@_competence_id int,
	@_competence_uuid binary(16),
	@_group_id int,
	@_group_uuid binary(16),
	@_removed int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF (CASE WHEN EXISTS (SELECT relation_uuid FROM dbo.tbl_competences_to_security_groups WHERE relation_uuid = @_relation_uuid) THEN 1 ELSE 0 END) <> 0
		UPDATE dbo.tbl_competences_to_security_groups SET removed = @_removed
			WHERE relation_uuid = @_relation_uuid
	ELSE
		INSERT INTO dbo.tbl_competences_to_security_groups (relation_uuid, competence_id, competence_uuid, group_id, group_uuid, removed)
			VALUES (@_relation_uuid, @_competence_id, @_competence_uuid, @_group_id, @_group_uuid, @_removed)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_to_security_groups_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_to_security_groups_load]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, competence_id, competence_uuid, group_id, group_uuid, removed FROM dbo.tbl_competences_to_security_groups WHERE relation_uuid = @_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_security_groups_get_by_competence] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_security_groups_get_by_competence]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, group_uuid FROM dbo.tbl_competences_to_security_groups WHERE competence_uuid = @_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competences_get_by_group] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competences_get_by_group]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT relation_uuid, competence_uuid FROM dbo.tbl_competences_to_security_groups WHERE group_uuid = @_uuid AND removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competence_access_rights_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competence_access_rights_load]
	@_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_id, object_uuid, read_access, use_access, write_access FROM dbo.tbl_competence_access_rights WHERE competence_id = @_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competence_access_rights_clear] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competence_access_rights_clear]
	@_id int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_competence_access_rights WHERE competence_id = @_id
END
GO
/****** Object:  StoredProcedure [dbo].[usp_competence_access_rights_add] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_competence_access_rights_add]
	@_id int,
	@_object_uuid binary(16),
	@_read_access int,
	@_use_access int,
	@_write_access int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	INSERT INTO dbo.tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, write_access)
		VALUES (@_id, @_object_uuid, @_read_access, @_use_access, @_write_access)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_update_competence_access_right] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_update_competence_access_right]
	@_id int,
	@_object_uuid binary(16),
	@_read_access int,
	@_use_access int,
	@_write_access int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	UPDATE dbo.tbl_competence_access_rights
		SET read_access = @_read_access, use_access = @_use_access, write_access = @_write_access
		WHERE competence_id = @_id AND object_uuid = @_object_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_roles_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_roles_store]
	@_location_id nchar(36),
	@_competence_uuid binary(16),
	@_role_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT * FROM dbo.tbl_managed_roles WHERE location_id = @_location_id AND role_type = @_role_type)
		UPDATE r SET r.competence_uuid = @_competence_uuid FROM dbo.tbl_managed_roles r
			WHERE r.location_id = @_location_id AND r.role_type = @_role_type
	ELSE
		INSERT INTO dbo.tbl_managed_roles (location_id, competence_uuid, role_type)
			VALUES (@_location_id, @_competence_uuid, @_role_type)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_roles_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_roles_load]
	@_location_id nchar(36),
	@_role_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_uuid, location_id, role_type FROM dbo.tbl_managed_roles WHERE location_id = @_location_id AND role_type = @_role_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_roles_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_roles_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT competence_uuid, location_id, role_type FROM dbo.tbl_managed_roles
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_roles_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_roles_remove]
	@_location_id nchar(36),
	@_role_type int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_managed_roles WHERE location_id = @_location_id AND role_type = @_role_type
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_users_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_users_store]
	@_user_uuid binary(16),
	@_security_group_uuid binary(16),
	@_is_custom int,
	@_is_synchronized int
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF EXISTS (SELECT * FROM dbo.tbl_managed_users WHERE user_uuid = @_user_uuid)
		UPDATE u SET u.security_group_uuid = @_security_group_uuid, u.is_custom = @_is_custom,
			u.is_synchronized = @_is_synchronized
			FROM dbo.tbl_managed_users u WHERE u.user_uuid = @_user_uuid
	ELSE
		INSERT INTO dbo.tbl_managed_users (user_uuid, security_group_uuid, is_custom, is_synchronized)
			VALUES (@_user_uuid, @_security_group_uuid, @_is_custom, @_is_synchronized)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_users_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_users_load]
	@_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_uuid, security_group_uuid, is_custom, is_synchronized FROM dbo.tbl_managed_users WHERE user_uuid = @_user_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_users_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_users_load_all]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	SELECT user_uuid, security_group_uuid, is_custom, is_synchronized FROM dbo.tbl_managed_users
END
GO
/****** Object:  StoredProcedure [dbo].[usp_managed_users_remove] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_managed_users_remove]
	@_user_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_managed_users WHERE user_uuid = @_user_uuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_user_store] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_user_store]
	@staff_user_id int,
	@staff_user_uuid binary(16),
	@parentId int,
	@parentUuid binary(16),
	@removed int,
	@name nvarchar(1024),
	@description nvarchar(1024),
	@phone nvarchar(1024),
	@sid nvarchar(1024),
	@office_name_location nvarchar(1024),
	@mail nvarchar(1024),
	@job_title nvarchar(1024),
	@team_name nvarchar(1024),
	@data varbinary(max)
AS
BEGIN
	SET  NOCOUNT  ON
	IF EXISTS (SELECT * FROM dbo.tbl_staff_user WHERE staff_user_uuid = @staff_user_uuid)
		UPDATE u SET u.staff_user_id = @staff_user_id, u.parent_staff_group_id = @parentId, u.parent_staff_group_uuid = @parentUuid, u.removed = @removed, u.name = @name, u.description = @description, u.phone = @phone, u.sid = @sid, u.office_name_location = @office_name_location, u.mail = @mail, u.job_title = @job_title, u.team_name = @team_name, u.data = @data
			FROM dbo.tbl_staff_user u WHERE u.staff_user_uuid = @staff_user_uuid
	ELSE
		INSERT INTO dbo.tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description, phone, sid, office_name_location, mail, job_title, team_name, data)
			VALUES (@staff_user_id, @staff_user_uuid, @parentId, @parentUuid, @removed, @name, @description, @phone, @sid, @office_name_location, @mail, @job_title, @team_name, @data)
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_user_load] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_user_load]
	@objUuid binary(16)
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description, data FROM dbo.tbl_staff_user WHERE staff_user_uuid = @objUuid
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_user_load_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_user_load_all]
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description, data FROM dbo.tbl_staff_user WHERE removed = 0
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_user_load_for_replication] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_user_load_for_replication]
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT staff_user_uuid, parent_staff_group_uuid, removed, name, description, data FROM dbo.tbl_staff_user
END
GO
/****** Object:  StoredProcedure [dbo].[usp_staff_relation_load_for_replication] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_staff_relation_load_for_replication]
AS
BEGIN
	SET  NOCOUNT  ON
	SELECT relation_uuid, removed, staff_user_uuid, computer_uuid FROM dbo.tbl_staff_relations
END
GO
