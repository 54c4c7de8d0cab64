-- usp_staff_user_load_all: every staff user that is not removed
DELIMITER //
CREATE PROCEDURE `usp_staff_user_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description,
        data
        FROM tbl_staff_user WHERE removed = 0;
END//
DELIMITER ;
-- usp_staff_user_load_for_replication: every staff user, removed ones included
DELIMITER //
CREATE PROCEDURE `usp_staff_user_load_for_replication`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT staff_user_uuid, parent_staff_group_uuid, removed, name, description, data FROM tbl_staff_user;
END//
DELIMITER ;
-- usp_staff_relation_load_for_replication: every assignment of a staff user to a computer, removed ones included
DELIMITER //
CREATE PROCEDURE `usp_staff_relation_load_for_replication`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_uuid, removed, staff_user_uuid, computer_uuid FROM tbl_staff_relations;
END//
DELIMITER ;
-- usp_staff_user_load: the staff user of a uuid, removed or not
DELIMITER //
CREATE PROCEDURE `usp_staff_user_load`(IN mObjUuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name, description,
        data
        FROM tbl_staff_user WHERE staff_user_uuid = mObjUuid;
END//
DELIMITER ;
-- usp_staff_user_store: replaces the staff user row of the uuid with the values passed
DELIMITER //
CREATE PROCEDURE `usp_staff_user_store`(IN _staff_user_id INT, IN _staff_user_uuid BINARY(16), IN _parentId INT,
    IN _parentUuid BINARY(16), IN _removed INT, IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _phone VARCHAR(1024) CHARACTER SET utf8mb4, IN _sid VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _office_name_location VARCHAR(1024) CHARACTER SET utf8mb4, IN _mail VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _job_title VARCHAR(1024) CHARACTER SET utf8mb4, IN _team_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _data MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    REPLACE INTO tbl_staff_user (staff_user_id, staff_user_uuid, parent_staff_group_id, parent_staff_group_uuid,
        removed, name, description, phone, sid, office_name_location, mail, job_title, team_name, data)
        VALUES (_staff_user_id, _staff_user_uuid, _parentId, _parentUuid, _removed, _name, _description, _phone, _sid,
        _office_name_location, _mail, _job_title, _team_name, _data);
END//
DELIMITER ;
-- usp_staff_user_remove: deletes the staff user row; its assignments stay
DELIMITER //
CREATE PROCEDURE `usp_staff_user_remove`(IN _staff_user_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_staff_user WHERE staff_user_uuid = _staff_user_uuid;
END//
DELIMITER ;
-- usp_staff_group_load_all: every staff group that is not removed
DELIMITER //
CREATE PROCEDURE `usp_staff_group_load_all`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name,
        description, data
        FROM tbl_staff_group WHERE removed = 0;
END//
DELIMITER ;
-- usp_staff_group_load: the staff group of a uuid, removed or not
DELIMITER //
CREATE PROCEDURE `usp_staff_group_load`(IN _staff_group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid, removed, name,
        description, data
        FROM tbl_staff_group WHERE staff_group_uuid = _staff_group_uuid;
END//
DELIMITER ;
-- usp_staff_group_store: replaces the staff group row of the uuid with the values passed
DELIMITER //
CREATE PROCEDURE `usp_staff_group_store`(IN _staff_group_id INT, IN _staff_group_uuid BINARY(16), IN _parentId INT,
    IN _parentUuid BINARY(16), IN _removed INT, IN _name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _sid VARCHAR(1024) CHARACTER SET utf8mb4, IN _data MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    REPLACE INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, parent_staff_group_uuid,
        removed, name, description, sid, data)
        VALUES (_staff_group_id, _staff_group_uuid, _parentId, _parentUuid, _removed, _name, _description, _sid,
        _data);
END//
DELIMITER ;
-- usp_staff_relation_get_by_computer: every assignment of a computer, removed ones included
DELIMITER //
CREATE PROCEDURE `usp_staff_relation_get_by_computer`(IN _computer_id INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
        FROM tbl_staff_relations WHERE computer_id = _computer_id;
END//
DELIMITER ;
-- usp_staff_relation_get_by_user: every assignment of a staff user, removed ones included
DELIMITER //
CREATE PROCEDURE `usp_staff_relation_get_by_user`(IN _staff_user_id INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
        FROM tbl_staff_relations WHERE staff_user_id = _staff_user_id;
END//
DELIMITER ;
-- usp_staff_relation_load: the assignment of a uuid
DELIMITER //
CREATE PROCEDURE `usp_staff_relation_load`(IN _relation_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id, computer_uuid, computer_id
        FROM tbl_staff_relations WHERE relation_uuid = _relation_uuid;
END//
DELIMITER ;
-- usp_staff_relation_store: replaces the assignment row of the uuid with the values passed
DELIMITER //
CREATE PROCEDURE `usp_staff_relation_store`(IN _relation_id INT, IN _relation_uuid BINARY(16), IN _removed INT,
    IN _staff_user_uuid BINARY(16), IN _staff_user_id INT, IN _computer_uuid BINARY(16), IN _computer_id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    REPLACE INTO tbl_staff_relations (relation_id, relation_uuid, removed, staff_user_uuid, staff_user_id,
        computer_uuid, computer_id)
        VALUES (_relation_id, _relation_uuid, _removed, _staff_user_uuid, _staff_user_id, _computer_uuid,
        _computer_id);
END//
DELIMITER ;
