-- usp_automation_server_task_store: the integer id and the owner follow the caller;
-- the validity is left alone
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_store`(IN _task_id INT, IN _task_uuid BINARY(16), IN _task_type INT,
    IN _task_name VARCHAR(1024) CHARACTER SET utf8mb4, IN _task_description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _user_id INT, IN _user_uuid BINARY(16),
    IN _removed INT, IN _task_configuration MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_server_tasks WHERE task_uuid = _task_uuid) THEN
        UPDATE tbl_automation_server_tasks SET task_id = _task_id, task_uuid = _task_uuid, task_type = _task_type,
            task_name = _task_name, task_description = _task_description, user_id = _user_id,
            user_uuid = _user_uuid, removed = _removed, task_configuration = _task_configuration
            WHERE task_uuid = _task_uuid;
    ELSE
        INSERT INTO tbl_automation_server_tasks (task_id, task_uuid, task_type, task_name, task_description,
            user_id, user_uuid, removed, task_configuration)
            VALUES (_task_id, _task_uuid, _task_type, _task_name, _task_description, _user_id, _user_uuid,
            _removed, _task_configuration);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_task_get_by_uuid: removed tasks included
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_id, task_uuid, task_type, task_name, task_description, user_id, user_uuid, removed,
        task_configuration
        FROM tbl_automation_server_tasks WHERE task_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_task_set_validity
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_set_validity`(IN _uuid BINARY(16), IN _is_valid INT,
    IN _invalid_reason BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_automation_server_tasks SET task_is_valid = _is_valid, task_invalid_reason = _invalid_reason
        WHERE task_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_by_name_type
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_by_name_type`(IN _task_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _task_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_uuid FROM tbl_automation_server_tasks
        WHERE task_name = _task_name AND task_type = _task_type AND removed = 0;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_by_type
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_by_type`(IN _task_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_uuid FROM tbl_automation_server_tasks WHERE task_type = _task_type AND removed = 0;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_by_user
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_by_user`(IN _user_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_uuid FROM tbl_automation_server_tasks WHERE user_uuid = _user_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_for_trigger
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_for_trigger`(IN _trigger_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid, k.task_type
        FROM tbl_automation_server_task_trigger_relations r
        JOIN tbl_automation_server_tasks k ON k.task_id = r.task_id
        WHERE r.trigger_uuid = _trigger_uuid AND k.removed = 0;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_by_referenced_so: one row per matching reference
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_by_referenced_so`(IN _so_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid
        FROM tbl_automation_server_task_so_references r
        JOIN tbl_automation_server_tasks k ON k.task_id = r.task_id
        WHERE r.so_uuid = _so_uuid AND k.removed = 0;
END//
DELIMITER ;
-- usp_automation_server_task_get_uuids_by_referenced_pkg: a NULL language matches every language
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_get_uuids_by_referenced_pkg`(IN _reference_type INT,
    IN _package_id VARCHAR(255) CHARACTER SET utf8mb4, IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_uuid
        FROM tbl_automation_server_task_repository_references r
        JOIN tbl_automation_server_tasks k ON k.task_id = r.task_id
        WHERE k.removed = 0 AND r.reference_type = _reference_type AND r.package_id = _package_id
            AND r.package_version = _package_version AND r.package_os = _package_os
            AND (_package_language IS NULL OR r.package_language = _package_language);
END//
DELIMITER ;
-- usp_automation_server_task_metadata_store: an existing row is written when one of its
-- texts differs (a NULL on either side is no difference)
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_metadata_store`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _report_names VARCHAR(1024) CHARACTER SET utf8mb4, IN _mail_recipients VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _file_system_path VARCHAR(255) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_server_task_metadata WHERE task_uuid = _task_uuid) THEN
        INSERT INTO tbl_automation_server_task_metadata (task_id, task_uuid, report_names, mail_recipients,
            file_system_path)
            VALUES (_task_id, _task_uuid, _report_names, _mail_recipients, _file_system_path);
    ELSE
        UPDATE tbl_automation_server_task_metadata SET report_names = _report_names,
            mail_recipients = _mail_recipients, file_system_path = _file_system_path
            WHERE task_uuid = _task_uuid
                AND (report_names <> _report_names OR mail_recipients <> _mail_recipients
                    OR file_system_path <> _file_system_path);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_task_metadata_get_by_uuid
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_metadata_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT report_names, mail_recipients, file_system_path FROM tbl_automation_server_task_metadata
        WHERE task_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_task_metadata_delete
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_metadata_delete`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_metadata WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_trigger_relation_store: an equal relation is not stored twice
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_trigger_relation_store`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _trigger_id INT, IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_server_task_trigger_relations
        WHERE task_id = _task_id AND task_uuid = _task_uuid AND trigger_id = _trigger_id
            AND trigger_uuid = _trigger_uuid) THEN
        INSERT INTO tbl_automation_server_task_trigger_relations (task_id, task_uuid, trigger_id, trigger_uuid)
            VALUES (_task_id, _task_uuid, _trigger_id, _trigger_uuid);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_task_trigger_relation_load
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_trigger_relation_load`(IN _task_uuid BINARY(16),
    IN _trigger_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT task_id, task_uuid, trigger_id, trigger_uuid FROM tbl_automation_server_task_trigger_relations
        WHERE task_uuid = _task_uuid AND trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_trigger_relation_remove_by_task
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_trigger_relation_remove_by_task`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_trigger_relations WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_trigger_relation_remove_by_trigger
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_trigger_relation_remove_by_trigger`(IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_trigger_relations WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_trigger_relation_remove_certain
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_trigger_relation_remove_certain`(IN _task_uuid BINARY(16),
    IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_trigger_relations
        WHERE task_uuid = _task_uuid AND trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_so_reference_store: an equal reference is not stored twice
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_so_reference_store`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _so_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_server_task_so_references
        WHERE task_id = _task_id AND task_uuid = _task_uuid AND so_uuid = _so_uuid) THEN
        INSERT INTO tbl_automation_server_task_so_references (task_id, task_uuid, so_uuid)
            VALUES (_task_id, _task_uuid, _so_uuid);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_task_so_references_remove_for_task
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_so_references_remove_for_task`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_so_references WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_server_task_repo_reference_add: no test for an equal row
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_repo_reference_add`(IN _task_id INT, IN _task_uuid BINARY(16),
    IN _reference_type INT, IN _package_id VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4, IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    INSERT INTO tbl_automation_server_task_repository_references (task_id, task_uuid, reference_type, package_id,
        package_version, package_os, package_language)
        VALUES (_task_id, _task_uuid, _reference_type, _package_id, _package_version, _package_os,
        _package_language);
END//
DELIMITER ;
-- usp_automation_server_task_repo_references_remove_ft
DELIMITER //
CREATE PROCEDURE `usp_automation_server_task_repo_references_remove_ft`(IN _task_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_task_repository_references WHERE task_uuid = _task_uuid;
END//
DELIMITER ;
-- usp_automation_get_referenced_packages: the packages of client tasks, server tasks and
-- server triggers with the validity of their owners, each distinct row once
DELIMITER //
CREATE PROCEDURE `usp_automation_get_referenced_packages`(IN _reference_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT k.task_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os,
        r.package_language
        FROM tbl_automation_client_tasks k
        JOIN tbl_automation_client_task_repository_references r ON r.task_id = k.task_id
        WHERE r.reference_type = _reference_type
    UNION
    SELECT k.task_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os,
        r.package_language
        FROM tbl_automation_server_tasks k
        JOIN tbl_automation_server_task_repository_references r ON r.task_id = k.task_id
        WHERE r.reference_type = _reference_type
    UNION
    SELECT t.trigger_is_valid AS is_valid, r.reference_type, r.package_id, r.package_version, r.package_os,
        r.package_language
        FROM tbl_automation_server_triggers t
        JOIN tbl_automation_server_trigger_repository_references r ON r.trigger_id = t.trigger_id
        WHERE r.reference_type = _reference_type;
END//
DELIMITER ;
