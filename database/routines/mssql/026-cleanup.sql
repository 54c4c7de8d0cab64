IF OBJECT_ID('dbo.usp_cleanup_client_task_plans', 'P') IS NOT NULL
  DROP PROCEDURE [dbo].[usp_cleanup_client_task_plans]
GO
/****** Object:  StoredProcedure [dbo].[usp_cleanup_client_task_plans] ******/
CREATE PROCEDURE [dbo].[usp_cleanup_client_task_plans]
	@_utc_now datetime
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_client_task_plans
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_automation_client_tasks t WHERE t.task_id = dbo.tbl_client_task_plans.task_id)
	    OR task_id IN (SELECT t.task_id FROM dbo.tbl_automation_client_tasks t WHERE t.removed = 1)
	DELETE FROM dbo.tbl_client_task_plans
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_computers c WHERE c.computer_id = dbo.tbl_client_task_plans.sourceuuid_id)
	    OR sourceuuid_id IN (SELECT c.computer_id FROM dbo.tbl_computers c WHERE c.removed = 1)
	DELETE FROM dbo.tbl_client_task_plans WHERE is_trigger_alive = 0
	DELETE FROM dbo.tbl_client_task_plans
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_automation_client_trigger_groups g
	                      WHERE g.trigger_group_id = dbo.tbl_client_task_plans.trigger_id)
	    OR (is_trigger_alive = -1 AND trigger_id IN (SELECT g.trigger_group_id FROM dbo.tbl_automation_client_trigger_groups g
	                                                 WHERE g.has_expiration = 1 AND g.expiration_max_utc < @_utc_now))
	DELETE FROM dbo.tbl_automation_client_trigger_group_plan_targets
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_automation_client_trigger_groups g
	                      WHERE g.trigger_group_uuid = dbo.tbl_automation_client_trigger_group_plan_targets.trigger_group_uuid)
END
GO
IF OBJECT_ID('dbo.usp_cleanup_static_object_computer', 'P') IS NOT NULL
  DROP PROCEDURE [dbo].[usp_cleanup_static_object_computer]
GO
/****** Object:  StoredProcedure [dbo].[usp_cleanup_static_object_computer] ******/
CREATE PROCEDURE [dbo].[usp_cleanup_static_object_computer]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  NOCOUNT  ON
	UPDATE ch SET ch.operation = 10
	    FROM dbo.tbl_static_object_changes ch JOIN dbo.tbl_computers c ON c.computer_uuid = ch.object_uuid
	    WHERE c.removed = 1
	DELETE FROM dbo.tbl_computers
	    WHERE removed = 1 AND EXISTS (SELECT 1 FROM dbo.tbl_static_object_changes ch
	                                  WHERE ch.object_uuid = dbo.tbl_computers.computer_uuid AND ch.operation = 10)
END
GO
IF OBJECT_ID('dbo.usp_cleanup_orphaned_hardwares', 'P') IS NOT NULL
  DROP PROCEDURE [dbo].[usp_cleanup_orphaned_hardwares]
GO
/****** Object:  StoredProcedure [dbo].[usp_cleanup_orphaned_hardwares] ******/
CREATE PROCEDURE [dbo].[usp_cleanup_orphaned_hardwares]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  NOCOUNT  ON
	DELETE FROM dbo.tbl_authentication_hardware
	    WHERE created_at < DATEADD(hh, -24, GETDATE()) AND reliability IN (1, 3)
	    AND NOT EXISTS (SELECT 1 FROM dbo.tbl_authentication_device d
	                    WHERE d.hardware_uuid = dbo.tbl_authentication_hardware.hardware_uuid)
	    AND NOT EXISTS (SELECT 1 FROM dbo.tblf_computercloningtickets_status t
	                    WHERE t.HardwareUuid = dbo.tbl_authentication_hardware.hardware_uuid)
	DELETE FROM dbo.tbl_authentication_device_fingerprint_hash
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_authentication_hardware h
	                      WHERE h.hardware_uuid = dbo.tbl_authentication_device_fingerprint_hash.hardware_uuid)
	DELETE FROM dbo.tbl_authentication_device_fingerprint_salt
	    WHERE NOT EXISTS (SELECT 1 FROM dbo.tbl_authentication_hardware h
	                      WHERE h.hardware_uuid = dbo.tbl_authentication_device_fingerprint_salt.hardware_uuid)
END
GO
IF OBJECT_ID('dbo.usp_cleanup_static_object_changes', 'P') IS NOT NULL
  DROP PROCEDURE [dbo].[usp_cleanup_static_object_changes]
GO
/****** Object:  StoredProcedure [dbo].[usp_cleanup_static_object_changes] ******/
CREATE PROCEDURE [dbo].[usp_cleanup_static_object_changes]
	@_timeLimit datetime,
	@_rowLimit integer
WITH EXECUTE AS CALLER
AS
BEGIN
	;WITH old_changes AS (
	    SELECT TOP (@_rowLimit) object_uuid FROM dbo.tbl_static_object_changes
	        WHERE operation = 10 AND transaction_timestamp < @_timeLimit
	        ORDER BY transaction_timestamp)
	DELETE FROM old_changes
END
GO
