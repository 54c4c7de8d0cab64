-- usp_etl_client_trigger_target_updated: applies the computers that left and entered a client trigger group
DROP PROCEDURE IF EXISTS `usp_etl_client_trigger_target_updated`;
DELIMITER //
CREATE PROCEDURE `usp_etl_client_trigger_target_updated`(IN _trigger_group_id INT, IN _task_id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_client_task_plans SET is_trigger_alive = 0
        WHERE trigger_id = _trigger_group_id AND is_trigger_alive = 1
        AND sourceuuid_id IN (SELECT id FROM tbl_removed_computer_ids);
    INSERT INTO tbl_client_task_plans (sourceuuid_id, task_id, trigger_id, is_trigger_alive)
        SELECT DISTINCT id, _task_id, _trigger_group_id, 1 FROM tbl_added_computer_ids
        ON DUPLICATE KEY UPDATE is_trigger_alive = IF(is_trigger_alive = 0, 1, is_trigger_alive);
    DROP TEMPORARY TABLE IF EXISTS tbl_merged_computer_ids;
    CREATE TEMPORARY TABLE tbl_merged_computer_ids (id INT NOT NULL PRIMARY KEY);
    INSERT IGNORE INTO tbl_merged_computer_ids (id) SELECT id FROM tbl_added_computer_ids;
    INSERT IGNORE INTO tbl_merged_computer_ids (id) SELECT id FROM tbl_removed_computer_ids;
    INSERT IGNORE INTO tbl_client_task_aggr (sourceuuid_id, task_id, is_running, is_successfully_finished,
        is_finished_with_error, is_planned)
        SELECT id, _task_id, 0, 0, 0, 0 FROM tbl_merged_computer_ids;
    UPDATE tbl_client_task_aggr a
        JOIN (SELECT p.sourceuuid_id, MAX(p.is_trigger_alive) AS alive FROM tbl_client_task_plans p
              JOIN tbl_merged_computer_ids m ON m.id = p.sourceuuid_id
              WHERE p.task_id = _task_id GROUP BY p.sourceuuid_id) x ON x.sourceuuid_id = a.sourceuuid_id
        SET a.is_planned = IF(x.alive = 1, 1, 0)
        WHERE a.task_id = _task_id;
END//
DELIMITER ;
-- usp_etl_client_trigger_updated: marks a client trigger group live again for the listed computers
DROP PROCEDURE IF EXISTS `usp_etl_client_trigger_updated`;
DELIMITER //
CREATE PROCEDURE `usp_etl_client_trigger_updated`(IN _trigger_group_id INT, IN _task_id INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    UPDATE tbl_client_task_plans SET is_trigger_alive = 1
        WHERE trigger_id = _trigger_group_id AND sourceuuid_id IN (SELECT id FROM tbl_etl_computers_ids);
    UPDATE tbl_client_task_aggr SET is_planned = 1
        WHERE task_id = _task_id AND sourceuuid_id IN (SELECT id FROM tbl_etl_computers_ids);
END//
DELIMITER ;
-- usp_etl_client_trigger_finished: applies and consumes the client-trigger notifications that agents reported
DROP PROCEDURE IF EXISTS `usp_etl_client_trigger_finished`;
DELIMITER //
CREATE PROCEDURE `usp_etl_client_trigger_finished`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DROP TEMPORARY TABLE IF EXISTS tbl_etl_client_trigger_finished;
    CREATE TEMPORARY TABLE tbl_etl_client_trigger_finished (
        csn BIGINT NOT NULL PRIMARY KEY,
        sourceuuid_id INT,
        triggerid INT,
        taskid INT,
        KEY IX_sourceuuid_id (sourceuuid_id),
        KEY IX_taskid (taskid));
    INSERT INTO tbl_etl_client_trigger_finished (csn, sourceuuid_id, triggerid, taskid)
        SELECT CSN, SourceUuid_id, TriggerGroupId_id, TaskId_id FROM tblf_task_client_trigger_notification_event;
    INSERT INTO tbl_client_task_plans (sourceuuid_id, task_id, trigger_id, is_trigger_alive)
        SELECT DISTINCT f.sourceuuid_id, f.taskid, f.triggerid, -1 FROM tbl_etl_client_trigger_finished f
        JOIN tbl_automation_client_trigger_groups g ON g.trigger_group_id = f.triggerid AND g.task_id = f.taskid
        ON DUPLICATE KEY UPDATE is_trigger_alive = -1;
    UPDATE tbl_client_task_aggr a
        JOIN (SELECT p.sourceuuid_id, p.task_id, MAX(p.is_trigger_alive) AS alive FROM tbl_client_task_plans p
              JOIN (SELECT DISTINCT sourceuuid_id, taskid FROM tbl_etl_client_trigger_finished) f
                  ON f.sourceuuid_id = p.sourceuuid_id AND f.taskid = p.task_id
              GROUP BY p.sourceuuid_id, p.task_id) x ON x.sourceuuid_id = a.sourceuuid_id AND x.task_id = a.task_id
        SET a.is_planned = IF(x.alive = 1, 1, 0);
    DELETE n FROM tblf_task_client_trigger_notification_event n
        JOIN tbl_etl_client_trigger_finished f ON f.csn = n.CSN;
END//
DELIMITER ;
-- usp_etl_csn_parameter_load: the last CSN processed of a plan and table
DELIMITER //
CREATE PROCEDURE `usp_etl_csn_parameter_load`(IN _plan_name VARCHAR(256) CHARACTER SET utf8mb4, IN _table_name VARCHAR(256) CHARACTER SET utf8mb4)
    READS SQL DATA
    SQL SECURITY INVOKER
BEGIN
    SELECT last_csn FROM tbl_etl_event_csn WHERE table_name = _table_name AND plan_name = _plan_name;
END//
DELIMITER ;
-- usp_etl_csn_parameter_store: stores the last CSN processed of a plan and table
DELIMITER //
CREATE PROCEDURE `usp_etl_csn_parameter_store`(IN _plan_name VARCHAR(256) CHARACTER SET utf8mb4, IN _table_name VARCHAR(256) CHARACTER SET utf8mb4, IN _value BIGINT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    IF EXISTS (SELECT 1 FROM tbl_etl_event_csn WHERE table_name = _table_name AND plan_name = _plan_name) THEN
        UPDATE tbl_etl_event_csn SET last_csn = _value WHERE table_name = _table_name AND plan_name = _plan_name;
    ELSE
        INSERT INTO tbl_etl_event_csn (plan_name, table_name, last_csn) VALUES (_plan_name, _table_name, _value);
    END IF;
END//
DELIMITER ;
-- usp_cleanup_client_task_aggr: deletes the task aggregates of removed tasks and removed computers
DELIMITER //
CREATE PROCEDURE `usp_cleanup_client_task_aggr`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DELETE FROM tbl_client_task_aggr
        WHERE NOT EXISTS (SELECT 1 FROM tbl_automation_client_tasks t WHERE t.task_id = tbl_client_task_aggr.task_id)
        OR task_id IN (SELECT t.task_id FROM tbl_automation_client_tasks t WHERE t.removed = 1);
    DELETE FROM tbl_client_task_aggr
        WHERE NOT EXISTS (SELECT 1 FROM tbl_computers c WHERE c.computer_id = tbl_client_task_aggr.sourceuuid_id)
        OR sourceuuid_id IN (SELECT c.computer_id FROM tbl_computers c WHERE c.removed = 1);
END//
DELIMITER ;
-- usp_etl_mute_upgrade: copies the muted state of detections into their resolved flags
DELIMITER //
CREATE PROCEDURE `usp_etl_mute_upgrade`()
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    CREATE TABLE mute_upgrade_top_seq (CSN BIGINT);
    CREATE TABLE mute_upgrade (SourceUuid_id INT, LogId_Product BIGINT, sequence_no BIGINT, Muted TINYINT);
    CREATE TABLE mute_upgrade_product_csn (CSN BIGINT, Muted TINYINT);
    INSERT INTO mute_upgrade_top_seq (CSN)
        SELECT MAX(CSN) FROM tblf_threatsmute_event
            GROUP BY LogId_SourceUuid, LogId_Product, LogId_Sequence_number;
    INSERT INTO mute_upgrade (SourceUuid_id, LogId_Product, sequence_no, Muted)
        SELECT ids.object_id, m.LogId_Product, m.LogId_Sequence_number, m.Muted
            FROM tblf_threatsmute_event m
            JOIN mute_upgrade_top_seq t ON t.CSN = m.CSN
            JOIN tbl_static_object_ids ids ON ids.object_uuid = m.LogId_SourceUuid;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_threat_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803781;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_firewallagregated_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803782;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_hipsagregated_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803792;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_trondalealert_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803794;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_blockedfiles_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803797;
    INSERT INTO mute_upgrade_product_csn (CSN, Muted)
        SELECT d.CSN, u.Muted FROM tblf_filteredwebsites_event d
            JOIN mute_upgrade u ON u.SourceUuid_id = d.SourceUuid_id AND u.sequence_no = d.sequence_no
            WHERE u.LogId_Product = 25769803798;
    UPDATE tblf_threat_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_firewallagregated_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_hipsagregated_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_trondalealert_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_blockedfiles_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE tblf_filteredwebsites_event d JOIN mute_upgrade_product_csn c ON c.CSN = d.CSN SET d.Resolved = c.Muted;
    UPDATE fact_fe_threat_event f JOIN mute_upgrade_product_csn c ON c.CSN = f.csn
        SET f.count_of_resolved = c.Muted, f.count_of_unresolved = 1 - c.Muted;
    DELETE FROM tblf_threatsmute_event;
    DROP TABLE mute_upgrade_top_seq;
    DROP TABLE mute_upgrade;
    DROP TABLE mute_upgrade_product_csn;
END//
DELIMITER ;

