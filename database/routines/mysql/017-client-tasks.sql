-- usp_automation_client_task_get_by_uuid: removed tasks included, without the validity
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_id, task_uuid, task_type, task_name, task_description, task_origin, removed,
        task_configuration_hash, task_configuration
        FROM tbl_automation_client_tasks WHERE task_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_client_task_get_soi_by_name_desc_config: live equal tasks placed in the home group
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_get_soi_by_name_desc_config`(IN _task_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _task_description VARCHAR(1024) CHARACTER SET utf8mb4, IN _task_origin INT,
    IN _task_configuration_hash CHAR(40) CHARACTER SET utf8mb4,
    IN _home_group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid, c.transaction_id
        FROM tbl_automation_client_tasks k
        JOIN tbl_static_object_changes c ON c.object_uuid = k.task_uuid
        WHERE k.task_name = _task_name AND k.task_description = _task_description
            AND k.task_configuration_hash = _task_configuration_hash AND k.task_origin = _task_origin
            AND k.removed = 0
            AND EXISTS (SELECT 1 FROM tbl_objects_placement p
                WHERE p.object_uuid = k.task_uuid AND p.group_uuid = _home_group_uuid);
END//
DELIMITER ;
-- usp_automation_client_task_store: the validity is left alone
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_store`(IN _id INT, IN _uuid BINARY(16), IN _type INT,
    IN _name VARCHAR(1024) CHARACTER SET utf8mb4, IN _description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _task_origin INT, IN _removed INT,
    IN _configuration_hash CHAR(40) CHARACTER SET utf8mb4, IN _configuration MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_client_tasks WHERE task_uuid = _uuid) THEN
        UPDATE tbl_automation_client_tasks SET task_id = _id, task_type = _type, task_name = _name,
            task_description = _description, task_origin = _task_origin, removed = _removed,
            task_configuration_hash = _configuration_hash, task_configuration = _configuration
            WHERE task_uuid = _uuid;
    ELSE
        INSERT INTO tbl_automation_client_tasks (task_id, task_uuid, task_type, task_name, task_description,
            task_origin, removed, task_configuration_hash, task_configuration)
            VALUES (_id, _uuid, _type, _name, _description, _task_origin, _removed, _configuration_hash,
            _configuration);
    END IF;
END//
DELIMITER ;
-- usp_automation_client_task_set_validity
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_set_validity`(IN _uuid BINARY(16), IN _is_valid INT,
    IN _invalid_reason BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_automation_client_tasks SET task_is_valid = _is_valid, task_invalid_reason = _invalid_reason
        WHERE task_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_get_expired_client_tasks: the live tasks of one origin that no trigger
-- group names, oldest change first
DELIMITER //
CREATE PROCEDURE `usp_automation_get_expired_client_tasks`(IN _row_limit INT, IN _task_origin INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid, c.transaction_id
        FROM tbl_automation_client_tasks k
        JOIN tbl_static_object_changes c ON c.object_uuid = k.task_uuid
        WHERE NOT EXISTS (SELECT 1 FROM tbl_automation_client_trigger_groups g WHERE g.task_uuid = k.task_uuid)
            AND k.task_origin = _task_origin AND k.removed = 0
        ORDER BY c.transaction_timestamp ASC
        LIMIT _row_limit;
END//
DELIMITER ;
-- usp_automation_client_task_get_uuids_by_referenced_pkg: a NULL language matches every language
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_get_uuids_by_referenced_pkg`(IN _reference_type INT,
    IN _package_id VARCHAR(255) CHARACTER SET utf8mb4, IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid
        FROM tbl_automation_client_tasks k
        JOIN tbl_automation_client_task_repository_references r ON r.task_id = k.task_id
        WHERE k.removed = 0 AND r.reference_type = _reference_type AND r.package_id = _package_id
            AND r.package_version = _package_version AND r.package_os = _package_os
            AND (_package_language IS NULL OR r.package_language = _package_language);
END//
DELIMITER ;
-- usp_automation_client_task_get_uuids_by_referenced_so: one row per matching reference
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_get_uuids_by_referenced_so`(IN _so_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid
        FROM tbl_automation_client_tasks k
        JOIN tbl_automation_client_task_so_references r ON r.task_id = k.task_id
        WHERE r.so_uuid = _so_uuid AND k.removed = 0;
END//
DELIMITER ;
-- usp_automation_client_task_so_references_remove_for_task
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_so_references_remove_for_task`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_client_task_so_references WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_client_task_repo_references_remove_ft
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_repo_references_remove_ft`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_client_task_repository_references WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_client_task_repo_reference_add: no test for an equal row
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_repo_reference_add`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _reference_type INT, IN _package_id VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4, IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    INSERT INTO tbl_automation_client_task_repository_references (task_id, task_uuid, reference_type, package_id,
        package_version, package_os, package_language)
        VALUES (_task_id, _task_uuid, _reference_type, _package_id, _package_version, _package_os,
        _package_language);
END//
DELIMITER ;
-- usp_automation_client_task_so_reference_store: an equal reference is not stored twice
DELIMITER //
CREATE PROCEDURE `usp_automation_client_task_so_reference_store`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _so_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_client_task_so_references
        WHERE task_id = _task_id AND task_uuid = _task_uuid AND so_uuid = _so_uuid) THEN
        INSERT INTO tbl_automation_client_task_so_references (task_id, task_uuid, so_uuid)
            VALUES (_task_id, _task_uuid, _so_uuid);
    END IF;
END//
DELIMITER ;
