-- usp_automation_client_trigger_store: overwrites all eleven columns of a stored trigger
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_store`(IN _trigger_id INT, IN _trigger_uuid BINARY(16),
    IN _trigger_group_id INT, IN _trigger_group_uuid BINARY(16), IN _so_type INT, IN _trigger_type INT,
    IN _task_id INT, IN _task_uuid BINARY(16), IN _target_id INT, IN _target_uuid BINARY(16), IN _removed INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_client_triggers WHERE trigger_uuid = _trigger_uuid) THEN
        UPDATE tbl_automation_client_triggers SET trigger_id = _trigger_id, trigger_uuid = _trigger_uuid,
            trigger_group_id = _trigger_group_id, trigger_group_uuid = _trigger_group_uuid, so_type = _so_type,
            trigger_type = _trigger_type, task_id = _task_id, task_uuid = _task_uuid, target_id = _target_id,
            target_uuid = _target_uuid, removed = _removed
            WHERE trigger_uuid = _trigger_uuid;
    ELSE
        INSERT INTO tbl_automation_client_triggers (trigger_id, trigger_uuid, trigger_group_id, trigger_group_uuid,
            so_type, trigger_type, task_id, task_uuid, target_id, target_uuid, removed)
            VALUES (_trigger_id, _trigger_uuid, _trigger_group_id, _trigger_group_uuid, _so_type, _trigger_type,
            _task_id, _task_uuid, _target_id, _target_uuid, _removed);
    END IF;
END//
DELIMITER ;
-- usp_automation_client_trigger_get_by_uuid: with the configuration of its group, NULL without one
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_get_by_uuid`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_id, t.trigger_uuid, t.trigger_group_id, t.trigger_group_uuid, t.so_type, t.trigger_type,
        t.task_id, t.task_uuid, t.target_id, t.target_uuid, t.removed, g.trigger_group_configuration
        FROM tbl_automation_client_triggers t
        LEFT OUTER JOIN tbl_automation_client_trigger_groups g ON g.trigger_group_uuid = t.trigger_group_uuid
        WHERE t.trigger_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_id_for_trigger_uuid
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_id_for_trigger_uuid`(IN _trigger_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_id FROM tbl_automation_client_triggers WHERE trigger_uuid = _trigger_uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_get_uuids_by_target
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_get_uuids_by_target`(IN _target_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_uuid FROM tbl_automation_client_triggers WHERE target_uuid = _target_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_automation_client_trigger_get_uuids_by_task
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_get_uuids_by_task`(IN _task_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_uuid FROM tbl_automation_client_triggers WHERE task_uuid = _task_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_uuids_by_task
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_uuids_by_task`(IN _task_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_uuid FROM tbl_automation_client_trigger_groups
        WHERE task_uuid = _task_uuid AND removed = 0;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_active_uuids: the groups in force at the UTC moment the caller passes
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_active_uuids`(IN _timestamp_utc DATETIME)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_uuid FROM tbl_automation_client_trigger_groups
        WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > _timestamp_utc);
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_active_uuids_sg: in force, with a static-group target
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_active_uuids_sg`(IN _timestamp_utc DATETIME)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_uuid FROM tbl_automation_client_trigger_groups
        WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > _timestamp_utc)
            AND target_static_groups_count > 0;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_active_uuids_dg: in force, with a dynamic-group target
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_active_uuids_dg`(IN _timestamp_utc DATETIME)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_uuid FROM tbl_automation_client_trigger_groups
        WHERE removed = 0 AND (has_expiration = 0 OR expiration_max_utc > _timestamp_utc)
            AND target_dynamic_groups_count > 0;
END//
DELIMITER ;
-- usp_automation_client_triggers_get_by_trigger_group
DELIMITER //
CREATE PROCEDURE `usp_automation_client_triggers_get_by_trigger_group`(IN _trigger_group_id INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_uuid, so_type, target_uuid FROM tbl_automation_client_triggers
        WHERE trigger_group_id = _trigger_group_id AND removed = 0;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_targets: the targets of one kind
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_targets`(IN _trigger_group_id INT, IN _so_type INT)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT target_id, target_uuid FROM tbl_automation_client_triggers
        WHERE trigger_group_id = _trigger_group_id AND so_type = _so_type AND removed = 0;
END//
DELIMITER ;
-- usp_automation_client_triggers_load_all_with_removed: the triggers that have a group row
DELIMITER //
CREATE PROCEDURE `usp_automation_client_triggers_load_all_with_removed`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT t.trigger_uuid, t.so_type, t.trigger_type, t.task_uuid, t.target_uuid, t.removed,
        g.trigger_group_configuration AS trigger_configuration
        FROM tbl_automation_client_triggers t
        JOIN tbl_automation_client_trigger_groups g ON g.trigger_group_id = t.trigger_group_id;
END//
DELIMITER ;
-- usp_automation_client_triggers_load_all_unprocessed_targets: the live groups with a target change waiting
DELIMITER //
CREATE PROCEDURE `usp_automation_client_triggers_load_all_unprocessed_targets`()
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT g.trigger_group_id, g.trigger_group_uuid, g.trigger_group_description, g.trigger_group_type, g.task_id,
        g.task_uuid, k.task_type, g.removed, g.has_expiration, g.expiration_is_utc, g.expiration,
        g.expiration_max_utc, g.trigger_group_configuration, g.unprocessed_targets
        FROM tbl_automation_client_trigger_groups g
        LEFT OUTER JOIN tbl_automation_client_tasks k ON k.task_id = g.task_id
        WHERE g.removed = 0 AND g.unprocessed_targets IS NOT NULL;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_store: the target counts and their counter are left alone
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_store`(IN _trigger_group_id INT,
    IN _trigger_group_uuid BINARY(16), IN _trigger_group_description VARCHAR(1024) CHARACTER SET utf8mb4,
    IN _trigger_group_type INT,
    IN _task_id INT, IN _task_uuid BINARY(16), IN _removed INT, IN _has_expiration INT, IN _expiration_is_utc INT,
    IN _expiration DATETIME, IN _expiration_max_utc DATETIME, IN _trigger_group_configuration MEDIUMBLOB,
    IN _unprocessed_targets MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_client_trigger_groups WHERE trigger_group_uuid = _trigger_group_uuid) THEN
        UPDATE tbl_automation_client_trigger_groups SET trigger_group_id = _trigger_group_id,
            trigger_group_uuid = _trigger_group_uuid, trigger_group_description = _trigger_group_description,
            trigger_group_type = _trigger_group_type, task_id = _task_id, task_uuid = _task_uuid,
            removed = _removed, has_expiration = _has_expiration, expiration_is_utc = _expiration_is_utc,
            expiration = _expiration, expiration_max_utc = _expiration_max_utc,
            trigger_group_configuration = _trigger_group_configuration, unprocessed_targets = _unprocessed_targets
            WHERE trigger_group_uuid = _trigger_group_uuid;
    ELSE
        INSERT INTO tbl_automation_client_trigger_groups (trigger_group_id, trigger_group_uuid,
            trigger_group_description, trigger_group_type, task_id, task_uuid, removed, has_expiration,
            expiration_is_utc, expiration, expiration_max_utc, trigger_group_configuration, unprocessed_targets)
            VALUES (_trigger_group_id, _trigger_group_uuid, _trigger_group_description, _trigger_group_type,
            _task_id, _task_uuid, _removed, _has_expiration, _expiration_is_utc, _expiration, _expiration_max_utc,
            _trigger_group_configuration, _unprocessed_targets);
    END IF;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_targets_count_set: returns the counter after its increment
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_targets_count_set`(IN _trigger_group_uuid BINARY(16),
    IN _target_computers_count INT, IN _target_static_groups_count INT, IN _target_dynamic_groups_count INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_automation_client_trigger_groups SET target_computers_count = _target_computers_count,
        target_static_groups_count = _target_static_groups_count,
        target_dynamic_groups_count = _target_dynamic_groups_count, target_set_counter = target_set_counter + 1
        WHERE trigger_group_uuid = _trigger_group_uuid;
    SELECT target_set_counter FROM tbl_automation_client_trigger_groups
        WHERE trigger_group_uuid = _trigger_group_uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_targets_count_get
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_targets_count_get`(IN _trigger_group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT target_computers_count, target_static_groups_count, target_dynamic_groups_count
        FROM tbl_automation_client_trigger_groups WHERE trigger_group_uuid = _trigger_group_uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_get_by_uuid: removed groups included
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_get_by_uuid`(IN _trigger_group_uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT g.trigger_group_id, g.trigger_group_uuid, g.trigger_group_description, g.trigger_group_type, g.task_id,
        g.task_uuid, k.task_type, g.removed, g.has_expiration, g.expiration_is_utc, g.expiration,
        g.expiration_max_utc, g.trigger_group_configuration, g.unprocessed_targets
        FROM tbl_automation_client_trigger_groups g
        LEFT OUTER JOIN tbl_automation_client_tasks k ON k.task_id = g.task_id
        WHERE g.trigger_group_uuid = _trigger_group_uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_plan_targets_load
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_plan_targets_load`(IN _uuid BINARY(16))
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT trigger_group_uuid, trigger_group_targets FROM tbl_automation_client_trigger_group_plan_targets
        WHERE trigger_group_uuid = _uuid;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_plan_targets_store
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_plan_targets_store`(IN _uuid BINARY(16),
    IN _trigger_group_targets MEDIUMBLOB)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_automation_client_trigger_group_plan_targets WHERE trigger_group_uuid = _uuid) THEN
        UPDATE tbl_automation_client_trigger_group_plan_targets SET trigger_group_targets = _trigger_group_targets
            WHERE trigger_group_uuid = _uuid;
    ELSE
        INSERT INTO tbl_automation_client_trigger_group_plan_targets (trigger_group_uuid, trigger_group_targets)
            VALUES (_uuid, _trigger_group_targets);
    END IF;
END//
DELIMITER ;
-- usp_automation_client_trigger_group_plan_targets_remove
DELIMITER //
CREATE PROCEDURE `usp_automation_client_trigger_group_plan_targets_remove`(IN _uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_automation_client_trigger_group_plan_targets WHERE trigger_group_uuid = _uuid;
END//
DELIMITER ;
