-- usp_automation_server_trigger_store: the integer id follows the caller; the
-- validity and user-enabled flags are left alone
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_store`(IN _trigger_id INT, IN _trigger_uuid BINARY(16),
    IN _trigger_type INT, IN _trigger_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _trigger_description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _removed INT, IN _trigger_configuration MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_server_triggers WHERE trigger_uuid = _trigger_uuid) THEN
        UPDATE tbl_automation_server_triggers SET trigger_id = _trigger_id, trigger_uuid = _trigger_uuid,
            trigger_type = _trigger_type, trigger_name = _trigger_name, trigger_description = _trigger_description,
            removed = _removed, trigger_configuration = _trigger_configuration
            WHERE trigger_uuid = _trigger_uuid;
    ELSE
        INSERT INTO tbl_automation_server_triggers (trigger_id, trigger_uuid, trigger_type, trigger_name,
            trigger_description, removed, trigger_configuration)
            VALUES (_trigger_id, _trigger_uuid, _trigger_type, _trigger_name, _trigger_description, _removed,
            _trigger_configuration);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_by_uuid: one row per related server task
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_id, t.trigger_uuid, t.trigger_type, t.trigger_name, t.trigger_description, k.task_type,
        k.user_uuid, t.removed, t.is_enabled, t.trigger_configuration
        FROM tbl_automation_server_triggers t
        LEFT OUTER JOIN tbl_automation_server_task_trigger_relations r ON r.trigger_id = t.trigger_id
        LEFT OUTER JOIN tbl_automation_server_tasks k ON k.task_id = r.task_id
        WHERE t.trigger_uuid = _uuid AND t.removed = 0;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_all_uuids: a trigger without a state row counts as enabled
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_all_uuids`(IN _only_enabled INT, IN _only_valid INT,
    IN _only_user_enabled INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_uuid
        FROM tbl_automation_server_triggers t
        LEFT OUTER JOIN tbl_automation_server_trigger_states s ON s.trigger_uuid = t.trigger_uuid
        WHERE t.removed = 0
            AND (_only_valid = 0 OR t.trigger_is_valid = 1)
            AND (_only_user_enabled = 0 OR t.is_enabled = 1)
            AND (_only_enabled = 0 OR s.trigger_uuid IS NULL OR s.trigger_enabled = _only_enabled);
END//
DELIMITER ;
-- usp_automation_server_trigger_get_uuids_by_name_type
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_uuids_by_name_type`(IN _trigger_name VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _trigger_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_uuid FROM tbl_automation_server_triggers
        WHERE trigger_name = _trigger_name AND trigger_type = _trigger_type AND removed = 0;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_uuids_for_task
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_uuids_for_task`(IN _task_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_uuid
        FROM tbl_automation_server_task_trigger_relations r
        JOIN tbl_automation_server_triggers t ON t.trigger_id = r.trigger_id
        WHERE r.task_uuid = _task_uuid AND t.removed = 0;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_uuids_by_referenced_so: one row per matching reference
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_uuids_by_referenced_so`(IN _so_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_uuid
        FROM tbl_automation_server_trigger_so_references r
        JOIN tbl_automation_server_triggers t ON t.trigger_id = r.trigger_id
        WHERE r.so_uuid = _so_uuid AND t.removed = 0;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_uuids_by_referenced_pkg: a NULL language matches every language
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_uuids_by_referenced_pkg`(IN _reference_type INT,
    IN _package_id VARCHAR(255) CHARACTER SET utf8mb4, IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_uuid
        FROM tbl_automation_server_trigger_repository_references r
        JOIN tbl_automation_server_triggers t ON t.trigger_id = r.trigger_id
        WHERE t.removed = 0 AND r.reference_type = _reference_type AND r.package_id = _package_id
            AND r.package_version = _package_version AND r.package_os = _package_os
            AND (_package_language IS NULL OR r.package_language = _package_language);
END//
DELIMITER ;
-- usp_automation_server_trigger_set_validity
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_set_validity`(IN _uuid BINARY(16), IN _is_valid INT,
    IN _invalid_reason BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_automation_server_triggers SET trigger_is_valid = _is_valid, trigger_invalid_reason = _invalid_reason
        WHERE trigger_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_set_enabled
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_set_enabled`(IN _uuid BINARY(16), IN _is_enabled INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_automation_server_triggers SET is_enabled = _is_enabled WHERE trigger_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_metadata_store: an existing row is written when one of
-- its three texts differs (a NULL on either side is no difference)
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_metadata_store`(IN _trigger_id INT, IN _trigger_uuid BINARY(16),
    IN _description VARCHAR(512) CHARACTER SET utf8mb4, IN _time_specification VARCHAR(255) CHARACTER SET utf8mb4,
    IN _trigger_metadata_configuration VARCHAR(4000) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_server_trigger_metadata WHERE trigger_uuid = _trigger_uuid) THEN
        INSERT INTO tbl_automation_server_trigger_metadata (trigger_id, trigger_uuid, description,
            time_specification, trigger_metadata_configuration)
            VALUES (_trigger_id, _trigger_uuid, _description, _time_specification, _trigger_metadata_configuration);
    ELSE
        UPDATE tbl_automation_server_trigger_metadata SET description = _description,
            time_specification = _time_specification, trigger_metadata_configuration = _trigger_metadata_configuration
            WHERE trigger_uuid = _trigger_uuid
                AND (description <> _description OR time_specification <> _time_specification
                    OR trigger_metadata_configuration <> _trigger_metadata_configuration);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_trigger_metadata_get_by_uuid
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_metadata_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT description, time_specification, trigger_metadata_configuration
        FROM tbl_automation_server_trigger_metadata WHERE trigger_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_metadata_delete
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_metadata_delete`(IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_trigger_metadata WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_set_state: both state columns are written whole
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_set_state`(IN _trigger_uuid BINARY(16), IN _trigger_enabled INT,
    IN _trigger_state MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_server_trigger_states WHERE trigger_uuid = _trigger_uuid) THEN
        UPDATE tbl_automation_server_trigger_states SET trigger_enabled = _trigger_enabled,
            trigger_state = _trigger_state
            WHERE trigger_uuid = _trigger_uuid;
    ELSE
        INSERT INTO tbl_automation_server_trigger_states (trigger_uuid, trigger_enabled, trigger_state)
            VALUES (_trigger_uuid, _trigger_enabled, _trigger_state);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_state
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_state`(IN _trigger_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_enabled, trigger_state FROM tbl_automation_server_trigger_states
        WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_remove_state
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_remove_state`(IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_trigger_states WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_add_state_cardinality: records one group size and keeps,
-- of the series, one baseline sample at or before the window start and every later one;
-- a run of equal sizes keeps its first and its latest sample only
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_add_state_cardinality`(IN _trigger_uuid BINARY(16),
    IN _group_uuid BINARY(16), IN _occurred BIGINT, IN _group_cardinality INT, IN _time_window_size BIGINT)
    SQL SECURITY INVOKER
BEGIN
    DECLARE last_id INT DEFAULT NULL;
    DECLARE last_occurred BIGINT DEFAULT NULL;
    DECLARE last_cardinality INT DEFAULT NULL;
    DECLARE window_start BIGINT;
    DECLARE sample_count INT;
    DECLARE distinct_sizes INT;
    DECLARE baseline BIGINT;
    DECLARE processed INT DEFAULT 1;
    SELECT sample_id, occurred, group_cardinality INTO last_id, last_occurred, last_cardinality
        FROM tbl_automation_server_trigger_states_cardinalities
        WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid
        ORDER BY occurred DESC LIMIT 1;
    IF _occurred > _time_window_size THEN
        SET window_start = _occurred - _time_window_size + 1;
    ELSE
        SET window_start = 0;
    END IF;
    IF last_occurred IS NULL OR _occurred > last_occurred THEN
        SELECT COUNT(*) INTO sample_count FROM tbl_automation_server_trigger_states_cardinalities
            WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid;
        SET distinct_sizes = 0;
        IF sample_count >= 2 AND _group_cardinality = last_cardinality THEN
            SELECT COUNT(DISTINCT newest.group_cardinality) INTO distinct_sizes
                FROM (SELECT group_cardinality FROM tbl_automation_server_trigger_states_cardinalities
                    WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid
                    ORDER BY occurred DESC LIMIT 2) newest;
        END IF;
        IF distinct_sizes = 1 THEN
            UPDATE tbl_automation_server_trigger_states_cardinalities SET occurred = _occurred
                WHERE sample_id = last_id;
        ELSE
            INSERT INTO tbl_automation_server_trigger_states_cardinalities (trigger_uuid, group_uuid, occurred,
                group_cardinality)
                VALUES (_trigger_uuid, _group_uuid, _occurred, _group_cardinality);
        END IF;
        SELECT MAX(occurred) INTO baseline FROM tbl_automation_server_trigger_states_cardinalities
            WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid AND occurred <= window_start;
        IF baseline IS NOT NULL THEN
            DELETE FROM tbl_automation_server_trigger_states_cardinalities
                WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid AND occurred < baseline;
        END IF;
    ELSEIF _occurred = last_occurred THEN
        UPDATE tbl_automation_server_trigger_states_cardinalities SET group_cardinality = _group_cardinality
            WHERE sample_id = last_id;
    ELSE
        SET processed = 0;
    END IF;
    SELECT processed AS sample_processed;
END//
DELIMITER ;
-- usp_automation_server_trigger_get_state_cardinalities: the oldest and the newest sample
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_get_state_cardinalities`(IN _trigger_uuid BINARY(16),
    IN _group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT c.occurred, c.group_cardinality
        FROM tbl_automation_server_trigger_states_cardinalities c
        JOIN (SELECT MIN(occurred) AS oldest, MAX(occurred) AS newest
            FROM tbl_automation_server_trigger_states_cardinalities
            WHERE trigger_uuid = _trigger_uuid AND group_uuid = _group_uuid) e
            ON c.occurred = e.oldest OR c.occurred = e.newest
        WHERE c.trigger_uuid = _trigger_uuid AND c.group_uuid = _group_uuid
        ORDER BY c.occurred ASC;
END//
DELIMITER ;
-- usp_automation_server_trigger_remove_state_cardinalities: a NULL group removes every series of the trigger
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_remove_state_cardinalities`(IN _trigger_uuid BINARY(16),
    IN _group_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_trigger_states_cardinalities
        WHERE trigger_uuid = _trigger_uuid AND (_group_uuid IS NULL OR group_uuid = _group_uuid);
END//
DELIMITER ;
-- usp_automation_server_trigger_so_reference_store: an equal reference is not stored twice
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_so_reference_store`(IN _trigger_id INT, IN _trigger_uuid BINARY(16),
    IN _so_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF NOT EXISTS (SELECT 1 FROM tbl_automation_server_trigger_so_references
        WHERE trigger_id = _trigger_id AND trigger_uuid = _trigger_uuid AND so_uuid = _so_uuid) THEN
        INSERT INTO tbl_automation_server_trigger_so_references (trigger_id, trigger_uuid, so_uuid)
            VALUES (_trigger_id, _trigger_uuid, _so_uuid);
    END IF;
END//
DELIMITER ;
-- usp_automation_server_trigger_so_references_remove_for_trigger
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_so_references_remove_for_trigger`(IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_trigger_so_references WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_server_trigger_repo_reference_add: no test for an equal row
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_repo_reference_add`(IN _trigger_id INT, IN _trigger_uuid BINARY(16),
    IN _reference_type INT, IN _package_id VARCHAR(255) CHARACTER SET utf8mb4,
    IN _package_version VARCHAR(125) CHARACTER SET utf8mb4,
    IN _package_os VARCHAR(255) CHARACTER SET utf8mb4, IN _package_language VARCHAR(255) CHARACTER SET utf8mb4)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    INSERT INTO tbl_automation_server_trigger_repository_references (trigger_id, trigger_uuid, reference_type,
        package_id, package_version, package_os, package_language)
        VALUES (_trigger_id, _trigger_uuid, _reference_type, _package_id, _package_version, _package_os,
        _package_language);
END//
DELIMITER ;
-- usp_automation_server_trigger_repo_references_remove_ft
DELIMITER //
CREATE PROCEDURE `usp_automation_server_trigger_repo_references_remove_ft`(IN _trigger_uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_server_trigger_repository_references WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
