-- vw_task_serverstatus_task: per server task, its current running, successful and failed runs
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_task_serverstatus_task` AS
    SELECT TaskId,
        CAST(SUM(CASE WHEN Status = 20 THEN 1 ELSE 0 END) AS SIGNED) AS Running,
        CAST(SUM(CASE WHEN Status = 30 THEN 1 ELSE 0 END) AS SIGNED) AS SuccessfullyFinished,
        CAST(SUM(CASE WHEN Status = 40 THEN 1 ELSE 0 END) AS SIGNED) AS FinishedWithError
    FROM tblf_task_server_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY TaskId;
-- vw_task_serverstatus_timedata: per server task, the latest time of any of its status rows
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_task_serverstatus_timedata` AS
    SELECT TaskId, MAX(Occurred) AS max_occurred
    FROM tblf_task_server_status
    GROUP BY TaskId;
-- vw_running_serverstatus_task: the current status rows of running server task runs
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_running_serverstatus_task` AS
    SELECT TaskId, Status, Progress, Severity, SourceUuid, Trace, TriggerId, InstanceId, Occurred, DeltaAction
    FROM tblf_task_server_status
    WHERE is_history = 0 AND DeltaAction = 1 AND Status = 20;
-- vw_last_serverstatus_task_sub: per server task, the largest CSN of its current status rows
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_last_serverstatus_task_sub` AS
    SELECT TaskId AS task_uuid, MAX(CSN) AS max_csn
    FROM tblf_task_server_status
    WHERE is_history = 0 AND DeltaAction = 1
    GROUP BY TaskId;
-- vw_last_serverstatus_task: per server task, the status and progress of its latest current status row
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_last_serverstatus_task` AS
    SELECT s.TaskId AS task_uuid, s.Status AS status, s.Progress AS progress
    FROM tblf_task_server_status s
    JOIN vw_last_serverstatus_task_sub m ON m.max_csn = s.CSN
    WHERE s.is_history = 0 AND s.DeltaAction = 1;
-- vw_dynamic_groups_templates_with_version: dynamic-group templates with the version of their change record
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_dynamic_groups_templates_with_version` AS
    SELECT t.template_uuid, c.object_version AS template_version, t.removed
    FROM tbl_dynamic_group_templates t
    JOIN tbl_static_object_changes c ON c.object_uuid = t.template_uuid;
-- vw_server_notifications: live server triggers related to live send-notification tasks
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_server_notifications` AS
    SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type, tr.trigger_name, tr.trigger_description,
        ta.task_uuid, ta.task_id, ta.task_type, ta.task_name, ta.task_description, ta.user_uuid AS task_user_uuid,
        (tr.trigger_is_valid & ta.task_is_valid) AS notification_is_valid,
        CASE WHEN tr.trigger_invalid_reason = -1 THEN ta.task_invalid_reason ELSE tr.trigger_invalid_reason END
            AS notification_invalid_reason,
        tr.is_enabled
    FROM tbl_automation_server_triggers tr
    JOIN tbl_automation_server_task_trigger_relations r ON r.trigger_id = tr.trigger_id
    JOIN tbl_automation_server_tasks ta ON ta.task_id = r.task_id
    WHERE tr.removed = 0 AND ta.removed = 0 AND ta.task_type = 7;
-- vw_server_tasks: server tasks other than send-notification tasks, once per related trigger or once without one
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_server_tasks` AS
    SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type,
        ta.task_uuid, ta.task_id, ta.task_type, ta.task_name, ta.task_description, ta.user_uuid, ta.user_id,
        ta.removed,
        (ta.task_is_valid & CASE WHEN tr.trigger_id IS NULL THEN 1 ELSE tr.trigger_is_valid END) AS task_is_valid,
        CASE WHEN tr.trigger_id IS NOT NULL AND tr.trigger_invalid_reason <> -1 THEN tr.trigger_invalid_reason
            ELSE ta.task_invalid_reason END AS task_invalid_reason
    FROM tbl_automation_server_tasks ta
    LEFT JOIN tbl_automation_server_task_trigger_relations r ON r.task_id = ta.task_id
    LEFT JOIN tbl_automation_server_triggers tr ON tr.trigger_id = r.trigger_id
    WHERE ta.task_type <> 7;
-- vw_server_triggers_nonnotification: live server triggers that are no notification
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_server_triggers_nonnotification` AS
    SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type, tr.trigger_name, tr.trigger_description,
        tr.trigger_configuration, tr.removed, tr.trigger_is_valid, tr.trigger_invalid_reason
    FROM tbl_automation_server_triggers tr
    LEFT JOIN vw_server_notifications n ON n.trigger_id = tr.trigger_id
    WHERE tr.removed = 0 AND n.trigger_id IS NULL;
-- usp_create_server_triggers_temptable: the table, private to the connection, of the server triggers that a user sees
DELIMITER //
CREATE PROCEDURE `usp_create_server_triggers_temptable`(IN _uuid BINARY(16))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
BEGIN
    DROP TEMPORARY TABLE IF EXISTS tbl_server_triggers_temptable;
    CREATE TEMPORARY TABLE tbl_server_triggers_temptable (
        trigger_uuid BINARY(16) NOT NULL PRIMARY KEY,
        trigger_type INT NOT NULL,
        trigger_name VARCHAR(1024) CHARACTER SET utf8mb4 NOT NULL,
        trigger_description VARCHAR(1024) CHARACTER SET utf8mb4 NOT NULL,
        trigger_is_valid INT NOT NULL DEFAULT 1,
        trigger_invalid_reason BIGINT NOT NULL DEFAULT -1);
    INSERT INTO tbl_server_triggers_temptable (trigger_uuid, trigger_type, trigger_name, trigger_description,
        trigger_is_valid, trigger_invalid_reason)
        SELECT trigger_uuid, trigger_type, trigger_name, trigger_description, trigger_is_valid, trigger_invalid_reason
        FROM tbl_automation_server_triggers_internal;
    INSERT INTO tbl_server_triggers_temptable (trigger_uuid, trigger_type, trigger_name, trigger_description,
        trigger_is_valid, trigger_invalid_reason)
        SELECT n.trigger_uuid, n.trigger_type, n.trigger_name, n.trigger_description, n.trigger_is_valid,
            n.trigger_invalid_reason
        FROM vw_server_triggers_nonnotification n
        JOIN tbl_objects_acl a ON a.object_id = n.trigger_id
        WHERE a.user_uuid = _uuid AND a.read_access = 1;
END//
DELIMITER ;
