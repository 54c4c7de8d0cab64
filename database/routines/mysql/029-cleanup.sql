-- usp_cleanup_client_task_plans: deletes the plan rows of removed tasks and computers, left targets and expired or deleted trigger groups
DROP PROCEDURE IF EXISTS `usp_cleanup_client_task_plans`;
DELIMITER //
CREATE PROCEDURE `usp_cleanup_client_task_plans`(IN _utc_now DATETIME)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_client_task_plans
        WHERE NOT EXISTS (SELECT 1 FROM tbl_automation_client_tasks t WHERE t.task_id = tbl_client_task_plans.task_id)
        OR task_id IN (SELECT t.task_id FROM tbl_automation_client_tasks t WHERE t.removed = 1);
    DELETE FROM tbl_client_task_plans
        WHERE NOT EXISTS (SELECT 1 FROM tbl_computers c WHERE c.computer_id = tbl_client_task_plans.sourceuuid_id)
        OR sourceuuid_id IN (SELECT c.computer_id FROM tbl_computers c WHERE c.removed = 1);
    DELETE FROM tbl_client_task_plans WHERE is_trigger_alive = 0;
    DELETE FROM tbl_client_task_plans
        WHERE NOT EXISTS (SELECT 1 FROM tbl_automation_client_trigger_groups g
                          WHERE g.trigger_group_id = tbl_client_task_plans.trigger_id)
        OR (is_trigger_alive = -1 AND trigger_id IN (SELECT g.trigger_group_id FROM tbl_automation_client_trigger_groups g
                                                     WHERE g.has_expiration = 1 AND g.expiration_max_utc < _utc_now));
    DELETE FROM tbl_automation_client_trigger_group_plan_targets
        WHERE NOT EXISTS (SELECT 1 FROM tbl_automation_client_trigger_groups g
                          WHERE g.trigger_group_uuid = tbl_automation_client_trigger_group_plan_targets.trigger_group_uuid);
END//
DELIMITER ;
-- usp_cleanup_static_object_computer: marks the change records of removed computers as cleaned up and deletes those computers
DROP PROCEDURE IF EXISTS `usp_cleanup_static_object_computer`;
DELIMITER //
CREATE PROCEDURE `usp_cleanup_static_object_computer`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_static_object_changes ch JOIN tbl_computers c ON c.computer_uuid = ch.object_uuid
        SET ch.operation = 10 WHERE c.removed = 1;
    DELETE FROM tbl_computers
        WHERE removed = 1 AND EXISTS (SELECT 1 FROM tbl_static_object_changes ch
                                      WHERE ch.object_uuid = tbl_computers.computer_uuid AND ch.operation = 10);
END//
DELIMITER ;
-- usp_cleanup_orphaned_hardwares: deletes day-old reliable or undetected hardware records that nothing refers to, then their hashes and salts
DROP PROCEDURE IF EXISTS `usp_cleanup_orphaned_hardwares`;
DELIMITER //
CREATE PROCEDURE `usp_cleanup_orphaned_hardwares`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_authentication_hardware
        WHERE created_at < DATE_SUB(NOW(), INTERVAL 24 HOUR) AND reliability IN (1, 3)
        AND NOT EXISTS (SELECT 1 FROM tbl_authentication_device d
                        WHERE d.hardware_uuid = tbl_authentication_hardware.hardware_uuid)
        AND NOT EXISTS (SELECT 1 FROM tblf_computercloningtickets_status t
                        WHERE t.HardwareUuid = tbl_authentication_hardware.hardware_uuid);
    DELETE FROM tbl_authentication_device_fingerprint_hash
        WHERE NOT EXISTS (SELECT 1 FROM tbl_authentication_hardware h
                          WHERE h.hardware_uuid = tbl_authentication_device_fingerprint_hash.hardware_uuid);
    DELETE FROM tbl_authentication_device_fingerprint_salt
        WHERE NOT EXISTS (SELECT 1 FROM tbl_authentication_hardware h
                          WHERE h.hardware_uuid = tbl_authentication_device_fingerprint_salt.hardware_uuid);
END//
DELIMITER ;
-- usp_cleanup_static_object_changes: deletes at most _rowLimit cleaned-up change records older than _timeLimit, oldest first
DROP PROCEDURE IF EXISTS `usp_cleanup_static_object_changes`;
DELIMITER //
CREATE PROCEDURE `usp_cleanup_static_object_changes`(IN _timeLimit DATETIME, IN _rowLimit integer)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_static_object_changes WHERE operation = 10 AND transaction_timestamp < _timeLimit
        ORDER BY transaction_timestamp LIMIT _rowLimit;
END//
DELIMITER ;
