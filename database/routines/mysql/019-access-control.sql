-- usp_competences_store: a stored competence keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_competences_store`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_competences WHERE competence_uuid = _uuid) THEN
        UPDATE tbl_competences SET competence_name = _name, competence_comment = _comment, removed = _removed
            WHERE competence_uuid = _uuid;
    ELSE
        INSERT INTO tbl_competences (competence_id, competence_uuid, competence_name, competence_comment, removed)
            VALUES (_id, _uuid, _name, _comment, _removed);
    END IF;
END//
DELIMITER ;
-- usp_competences_load
DELIMITER //
CREATE PROCEDURE `usp_competences_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_id, competence_uuid, competence_name, competence_comment, removed
        FROM tbl_competences WHERE competence_uuid = _uuid;
END//
DELIMITER ;
-- usp_competence_get_by_name
DELIMITER //
CREATE PROCEDURE `usp_competence_get_by_name`(IN _name VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_uuid FROM tbl_competences WHERE competence_name = _name AND removed = 0;
END//
DELIMITER ;
-- usp_competence_get_all
DELIMITER //
CREATE PROCEDURE `usp_competence_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_uuid FROM tbl_competences WHERE removed = 0;
END//
DELIMITER ;
-- usp_competences_get_by_group: the live assignments of a user group
DELIMITER //
CREATE PROCEDURE `usp_competences_get_by_group`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, competence_uuid FROM tbl_competences_to_security_groups
        WHERE group_uuid = _uuid AND removed = 0;
END//
DELIMITER ;
-- usp_competence_access_rights_add: no test for an equal row
DELIMITER //
CREATE PROCEDURE `usp_competence_access_rights_add`(IN _id INT, IN _object_uuid BINARY(16), IN _read_access INT,
    IN _use_access INT, IN _write_access INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, write_access)
        VALUES (_id, _object_uuid, _read_access, _use_access, _write_access);
END//
DELIMITER ;
-- usp_competence_access_rights_clear
DELIMITER //
CREATE PROCEDURE `usp_competence_access_rights_clear`(IN _id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_competence_access_rights WHERE competence_id = _id;
END//
DELIMITER ;
-- usp_competence_access_rights_load
DELIMITER //
CREATE PROCEDURE `usp_competence_access_rights_load`(IN _id INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_id, object_uuid, read_access, use_access, write_access
        FROM tbl_competence_access_rights WHERE competence_id = _id;
END//
DELIMITER ;
-- usp_update_competence_access_right: changes existing rights only
DELIMITER //
CREATE PROCEDURE `usp_update_competence_access_right`(IN _id INT, IN _object_uuid BINARY(16), IN _read_access INT,
    IN _use_access INT, IN _write_access INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_competence_access_rights SET read_access = _read_access, use_access = _use_access,
        write_access = _write_access
        WHERE competence_id = _id AND object_uuid = _object_uuid;
END//
DELIMITER ;
-- usp_competences_to_security_groups_store: a stored assignment changes only its removed flag
DELIMITER //
CREATE PROCEDURE `usp_competences_to_security_groups_store`(IN _relation_uuid BINARY(16), IN _competence_id INT,
    IN _competence_uuid BINARY(16), IN _group_id INT, IN _group_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_competences_to_security_groups WHERE relation_uuid = _relation_uuid) THEN
        UPDATE tbl_competences_to_security_groups SET removed = _removed WHERE relation_uuid = _relation_uuid;
    ELSE
        INSERT INTO tbl_competences_to_security_groups (relation_uuid, competence_id, competence_uuid, group_id,
            group_uuid, removed)
            VALUES (_relation_uuid, _competence_id, _competence_uuid, _group_id, _group_uuid, _removed);
    END IF;
END//
DELIMITER ;
-- usp_competences_to_security_groups_load
DELIMITER //
CREATE PROCEDURE `usp_competences_to_security_groups_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, competence_id, competence_uuid, group_id, group_uuid, removed
        FROM tbl_competences_to_security_groups WHERE relation_uuid = _uuid;
END//
DELIMITER ;
-- usp_competences_to_security_groups_get_all
DELIMITER //
CREATE PROCEDURE `usp_competences_to_security_groups_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid FROM tbl_competences_to_security_groups WHERE removed = 0;
END//
DELIMITER ;
-- usp_security_groups_get_by_competence
DELIMITER //
CREATE PROCEDURE `usp_security_groups_get_by_competence`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, group_uuid FROM tbl_competences_to_security_groups
        WHERE competence_uuid = _uuid AND removed = 0;
END//
DELIMITER ;
-- usp_security_groups_store: a stored group keeps its integer id
DELIMITER //
CREATE PROCEDURE `usp_security_groups_store`(IN _id INT, IN _uuid BINARY(16),
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _email VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _phone VARCHAR(1024) CHARACTER SET utf8mb4, IN _sid VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _native INT, IN _auto_logout_time_in_minutes INT, IN _disabled INT, IN _two_factor_auth_enabled INT,
    IN _two_factor_auth_type INT, IN _home_group_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_security_groups WHERE group_uuid = _uuid) THEN
        UPDATE tbl_security_groups SET group_name = _name, group_comment = _comment, group_email = _email,
            group_phone = _phone, group_sid = _sid, native = _native,
            auto_logout_time_in_minutes = _auto_logout_time_in_minutes, disabled = _disabled,
            two_factor_auth_enabled = _two_factor_auth_enabled, two_factor_auth_type = _two_factor_auth_type,
            home_group_uuid = _home_group_uuid, removed = _removed
            WHERE group_uuid = _uuid;
    ELSE
        INSERT INTO tbl_security_groups (group_id, group_uuid, group_name, group_comment, group_email, group_phone,
            group_sid, native, auto_logout_time_in_minutes, disabled, two_factor_auth_enabled,
            two_factor_auth_type, home_group_uuid, removed)
            VALUES (_id, _uuid, _name, _comment, _email, _phone, _sid, _native, _auto_logout_time_in_minutes,
            _disabled, _two_factor_auth_enabled, _two_factor_auth_type, _home_group_uuid, _removed);
    END IF;
END//
DELIMITER ;
-- usp_security_groups_load
DELIMITER //
CREATE PROCEDURE `usp_security_groups_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_id, group_uuid, group_name, group_comment, group_email, group_phone, group_sid, native,
        auto_logout_time_in_minutes, disabled, two_factor_auth_enabled, two_factor_auth_type, home_group_uuid,
        removed
        FROM tbl_security_groups WHERE group_uuid = _uuid;
END//
DELIMITER ;
-- usp_security_groups_get_by_sid: native or not, disabled or not
DELIMITER //
CREATE PROCEDURE `usp_security_groups_get_by_sid`(IN _sid VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_uuid FROM tbl_security_groups WHERE group_sid = _sid AND removed = 0;
END//
DELIMITER ;
-- usp_security_groups_get_all
DELIMITER //
CREATE PROCEDURE `usp_security_groups_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT group_uuid FROM tbl_security_groups WHERE removed = 0;
END//
DELIMITER ;
-- usp_security_groups_get_by_user: the live memberships of a user
DELIMITER //
CREATE PROCEDURE `usp_security_groups_get_by_user`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, group_uuid FROM tbl_security_groups_to_users WHERE user_uuid = _uuid AND removed = 0;
END//
DELIMITER ;
-- usp_security_groups_to_users_store: a stored membership changes only its removed flag
DELIMITER //
CREATE PROCEDURE `usp_security_groups_to_users_store`(IN _relation_uuid BINARY(16), IN _group_id INT,
    IN _group_uuid BINARY(16), IN _user_id INT, IN _user_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_security_groups_to_users WHERE relation_uuid = _relation_uuid) THEN
        UPDATE tbl_security_groups_to_users SET removed = _removed WHERE relation_uuid = _relation_uuid;
    ELSE
        INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid, removed)
            VALUES (_relation_uuid, _group_id, _group_uuid, _user_id, _user_uuid, _removed);
    END IF;
END//
DELIMITER ;
-- usp_security_groups_to_users_load
DELIMITER //
CREATE PROCEDURE `usp_security_groups_to_users_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, group_id, group_uuid, user_id, user_uuid, removed
        FROM tbl_security_groups_to_users WHERE relation_uuid = _uuid;
END//
DELIMITER ;
-- usp_security_groups_to_users_get_all
DELIMITER //
CREATE PROCEDURE `usp_security_groups_to_users_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid FROM tbl_security_groups_to_users WHERE removed = 0;
END//
DELIMITER ;
-- usp_security_users_get_by_group: the live memberships of a user group
DELIMITER //
CREATE PROCEDURE `usp_security_users_get_by_group`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, user_uuid FROM tbl_security_groups_to_users WHERE group_uuid = _uuid AND removed = 0;
END//
DELIMITER ;
-- usp_security_users_store: a stored user keeps its integer id; the password hash, salt and
-- both state blobs always take the values passed
DELIMITER //
CREATE PROCEDURE `usp_security_users_store`(IN _id INT, IN _uuid BINARY(16),
    IN _login VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _comment VARCHAR(1024) CHARACTER SET utf8mb4, IN _full_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _email VARCHAR(1024) CHARACTER SET utf8mb4, IN _phone VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _password_change_timestamp DATETIME, IN _native INT, IN _auto_logout_time_in_minutes INT,
    IN _change_password_on_next_logon INT, IN _password_expiration_interval_in_days INT, IN _disabled INT,
    IN _two_factor_auth_enabled INT, IN _two_factor_auth_type INT, IN _two_factor_auth_is_locked INT,
    IN _two_factor_auth_app_link VARCHAR(1024) CHARACTER SET utf8mb4, IN _home_group_uuid BINARY(16), IN _removed INT,
    IN _password_hash BLOB, IN _password_salt BLOB, IN _user_state MEDIUMBLOB, IN _two_factor_auth_state BLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_security_users WHERE user_uuid = _uuid) THEN
        UPDATE tbl_security_users SET user_login = _login, user_comment = _comment, user_full_name = _full_name,
            user_email = _email, user_phone = _phone, password_change_timestamp = _password_change_timestamp,
            native = _native, auto_logout_time_in_minutes = _auto_logout_time_in_minutes,
            change_password_on_next_logon = _change_password_on_next_logon,
            password_expiration_interval_in_days = _password_expiration_interval_in_days, disabled = _disabled,
            two_factor_auth_enabled = _two_factor_auth_enabled, two_factor_auth_type = _two_factor_auth_type,
            two_factor_auth_is_locked = _two_factor_auth_is_locked,
            two_factor_auth_app_link = _two_factor_auth_app_link, home_group_uuid = _home_group_uuid,
            removed = _removed, user_password_hash = _password_hash, user_password_salt = _password_salt,
            user_state = _user_state, two_factor_auth_state = _two_factor_auth_state
            WHERE user_uuid = _uuid;
    ELSE
        INSERT INTO tbl_security_users (user_id, user_uuid, user_login, user_comment, user_full_name, user_email,
            user_phone, password_change_timestamp, native, auto_logout_time_in_minutes,
            change_password_on_next_logon, password_expiration_interval_in_days, disabled,
            two_factor_auth_enabled, two_factor_auth_type, two_factor_auth_is_locked, two_factor_auth_app_link,
            home_group_uuid, removed, user_password_hash, user_password_salt, user_state, two_factor_auth_state)
            VALUES (_id, _uuid, _login, _comment, _full_name, _email, _phone, _password_change_timestamp, _native,
            _auto_logout_time_in_minutes, _change_password_on_next_logon, _password_expiration_interval_in_days,
            _disabled, _two_factor_auth_enabled, _two_factor_auth_type, _two_factor_auth_is_locked,
            _two_factor_auth_app_link, _home_group_uuid, _removed, _password_hash, _password_salt, _user_state,
            _two_factor_auth_state);
    END IF;
END//
DELIMITER ;
-- usp_security_users_load
DELIMITER //
CREATE PROCEDURE `usp_security_users_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_id, user_uuid, user_login, user_comment, user_full_name, user_email, user_phone,
        password_change_timestamp, native, auto_logout_time_in_minutes, change_password_on_next_logon,
        password_expiration_interval_in_days, disabled, two_factor_auth_enabled, two_factor_auth_type,
        two_factor_auth_is_locked, two_factor_auth_app_link, home_group_uuid, removed, user_password_hash,
        user_password_salt, user_state, two_factor_auth_state
        FROM tbl_security_users WHERE user_uuid = _uuid;
END//
DELIMITER ;
-- usp_security_users_get_by_login: native users only
DELIMITER //
CREATE PROCEDURE `usp_security_users_get_by_login`(IN _login VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_uuid FROM tbl_security_users WHERE user_login = _login AND native = 1 AND removed = 0;
END//
DELIMITER ;
-- usp_security_users_get_by_comment: directory users only
DELIMITER //
CREATE PROCEDURE `usp_security_users_get_by_comment`(IN _comment VARCHAR(1024) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_uuid FROM tbl_security_users WHERE user_comment = _comment AND native = 0 AND removed = 0;
END//
DELIMITER ;
-- usp_security_users_get_all
DELIMITER //
CREATE PROCEDURE `usp_security_users_get_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_uuid FROM tbl_security_users WHERE removed = 0;
END//
DELIMITER ;
-- usp_security_users_load_access_rights: every right that reaches an active user through a
-- live assignment, group and membership; nothing is merged
DELIMITER //
CREATE PROCEDURE `usp_security_users_load_access_rights`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT u.user_uuid, u.home_group_uuid, c.competence_uuid, r.object_uuid, r.read_access, r.use_access,
        r.write_access
        FROM tbl_competence_access_rights r
        JOIN tbl_competences c ON c.competence_id = r.competence_id
        JOIN tbl_competences_to_security_groups a ON a.competence_id = c.competence_id
        JOIN tbl_security_groups g ON g.group_id = a.group_id
        JOIN tbl_security_groups_to_users m ON m.group_id = g.group_id
        JOIN tbl_security_users u ON u.user_id = m.user_id
        WHERE c.removed = 0 AND a.removed = 0 AND g.removed = 0 AND m.removed = 0 AND u.removed = 0
            AND g.disabled = 0 AND u.disabled = 0;
END//
DELIMITER ;
-- usp_managed_roles_store
DELIMITER //
CREATE PROCEDURE `usp_managed_roles_store`(IN _location_id CHAR(36) CHARACTER SET utf8mb4,
    IN _competence_uuid BINARY(16),
    IN _role_type INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_managed_roles WHERE location_id = _location_id AND role_type = _role_type) THEN
        UPDATE tbl_managed_roles SET competence_uuid = _competence_uuid
            WHERE location_id = _location_id AND role_type = _role_type;
    ELSE
        INSERT INTO tbl_managed_roles (location_id, role_type, competence_uuid)
            VALUES (_location_id, _role_type, _competence_uuid);
    END IF;
END//
DELIMITER ;
-- usp_managed_roles_load
DELIMITER //
CREATE PROCEDURE `usp_managed_roles_load`(IN _location_id CHAR(36) CHARACTER SET utf8mb4, IN _role_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_uuid, location_id, role_type FROM tbl_managed_roles
        WHERE location_id = _location_id AND role_type = _role_type;
END//
DELIMITER ;
-- usp_managed_roles_load_all
DELIMITER //
CREATE PROCEDURE `usp_managed_roles_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT competence_uuid, location_id, role_type FROM tbl_managed_roles;
END//
DELIMITER ;
-- usp_managed_roles_remove
DELIMITER //
CREATE PROCEDURE `usp_managed_roles_remove`(IN _location_id CHAR(36) CHARACTER SET utf8mb4, IN _role_type INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_managed_roles WHERE location_id = _location_id AND role_type = _role_type;
END//
DELIMITER ;
-- usp_managed_users_store
DELIMITER //
CREATE PROCEDURE `usp_managed_users_store`(IN _user_uuid BINARY(16), IN _security_group_uuid BINARY(16),
    IN _is_custom INT, IN _is_synchronized INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_managed_users WHERE user_uuid = _user_uuid) THEN
        UPDATE tbl_managed_users SET security_group_uuid = _security_group_uuid, is_custom = _is_custom,
            is_synchronized = _is_synchronized
            WHERE user_uuid = _user_uuid;
    ELSE
        INSERT INTO tbl_managed_users (user_uuid, security_group_uuid, is_custom, is_synchronized)
            VALUES (_user_uuid, _security_group_uuid, _is_custom, _is_synchronized);
    END IF;
END//
DELIMITER ;
-- usp_managed_users_load
DELIMITER //
CREATE PROCEDURE `usp_managed_users_load`(IN _user_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_uuid, security_group_uuid, is_custom, is_synchronized FROM tbl_managed_users
        WHERE user_uuid = _user_uuid;
END//
DELIMITER ;
-- usp_managed_users_load_all
DELIMITER //
CREATE PROCEDURE `usp_managed_users_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT user_uuid, security_group_uuid, is_custom, is_synchronized FROM tbl_managed_users;
END//
DELIMITER ;
-- usp_managed_users_remove
DELIMITER //
CREATE PROCEDURE `usp_managed_users_remove`(IN _user_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_managed_users WHERE user_uuid = _user_uuid;
END//
DELIMITER ;
