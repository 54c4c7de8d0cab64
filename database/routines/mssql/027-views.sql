/****** Object:  View [dbo].[vw_task_serverstatus_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_task_serverstatus_task]
AS
SELECT TaskId,
    CAST(SUM(CASE WHEN Status = 20 THEN 1 ELSE 0 END) AS bigint) AS Running,
    CAST(SUM(CASE WHEN Status = 30 THEN 1 ELSE 0 END) AS bigint) AS SuccessfullyFinished,
    CAST(SUM(CASE WHEN Status = 40 THEN 1 ELSE 0 END) AS bigint) AS FinishedWithError
FROM dbo.tblf_task_server_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY TaskId
GO
/****** Object:  View [dbo].[vw_task_serverstatus_timedata] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_task_serverstatus_timedata]
AS
SELECT TaskId, MAX(Occurred) AS max_occurred
FROM dbo.tblf_task_server_status
GROUP BY TaskId
GO
/****** Object:  View [dbo].[vw_running_serverstatus_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_running_serverstatus_task]
AS
SELECT TaskId, Status, Progress, Severity, SourceUuid, Trace, TriggerId, InstanceId, Occurred, DeltaAction
FROM dbo.tblf_task_server_status
WHERE is_history = 0 AND DeltaAction = 1 AND Status = 20
GO
/****** Object:  View [dbo].[vw_last_serverstatus_task_sub] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_last_serverstatus_task_sub]
AS
SELECT TaskId AS task_uuid, MAX(CSN) AS max_csn
FROM dbo.tblf_task_server_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY TaskId
GO
/****** Object:  View [dbo].[vw_last_serverstatus_task] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_last_serverstatus_task]
AS
SELECT s.TaskId AS task_uuid, s.Status AS status, s.Progress AS progress
FROM dbo.tblf_task_server_status s
JOIN dbo.vw_last_serverstatus_task_sub m ON m.max_csn = s.CSN
WHERE s.is_history = 0 AND s.DeltaAction = 1
GO
/****** Object:  View [dbo].[vw_dynamic_groups_templates_with_version] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_dynamic_groups_templates_with_version]
AS
SELECT t.template_uuid, c.object_version AS template_version, t.removed
FROM dbo.tbl_dynamic_group_templates t
JOIN dbo.tbl_static_object_changes c ON c.object_uuid = t.template_uuid
GO
/****** Object:  View [dbo].[vw_server_notifications] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_server_notifications]
AS
SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type, tr.trigger_name, tr.trigger_description,
    ta.task_uuid, ta.task_id, ta.task_type, ta.task_name, ta.task_description, ta.user_uuid AS task_user_uuid,
    (tr.trigger_is_valid & ta.task_is_valid) AS notification_is_valid,
    CASE WHEN tr.trigger_invalid_reason = -1 THEN ta.task_invalid_reason ELSE tr.trigger_invalid_reason END
        AS notification_invalid_reason,
    tr.is_enabled
FROM dbo.tbl_automation_server_triggers tr
JOIN dbo.tbl_automation_server_task_trigger_relations r ON r.trigger_id = tr.trigger_id
JOIN dbo.tbl_automation_server_tasks ta ON ta.task_id = r.task_id
WHERE tr.removed = 0 AND ta.removed = 0 AND ta.task_type = 7
GO
/****** Object:  View [dbo].[vw_server_tasks] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_server_tasks]
AS
SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type,
    ta.task_uuid, ta.task_id, ta.task_type, ta.task_name, ta.task_description, ta.user_uuid, ta.user_id, ta.removed,
    (ta.task_is_valid & CASE WHEN tr.trigger_id IS NULL THEN 1 ELSE tr.trigger_is_valid END) AS task_is_valid,
    CASE WHEN tr.trigger_id IS NOT NULL AND tr.trigger_invalid_reason <> -1 THEN tr.trigger_invalid_reason
        ELSE ta.task_invalid_reason END AS task_invalid_reason
FROM dbo.tbl_automation_server_tasks ta
LEFT JOIN dbo.tbl_automation_server_task_trigger_relations r ON r.task_id = ta.task_id
LEFT JOIN dbo.tbl_automation_server_triggers tr ON tr.trigger_id = r.trigger_id
WHERE ta.task_type <> 7
GO
/****** Object:  View [dbo].[vw_server_triggers_nonnotification] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_server_triggers_nonnotification]
AS
SELECT tr.trigger_uuid, tr.trigger_id, tr.trigger_type, tr.trigger_name, tr.trigger_description,
    tr.trigger_configuration, tr.removed, tr.trigger_is_valid, tr.trigger_invalid_reason
FROM dbo.tbl_automation_server_triggers tr
LEFT JOIN dbo.vw_server_notifications n ON n.trigger_id = tr.trigger_id
WHERE tr.removed = 0 AND n.trigger_id IS NULL
GO
/****** Object:  StoredProcedure [dbo].[usp_drop_server_triggers_temptable] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_drop_server_triggers_temptable]
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	IF OBJECT_ID('tempdb.dbo.#tbl_server_triggers_temptable') IS NOT NULL
	    DROP TABLE #tbl_server_triggers_temptable
END
GO
/****** Object:  StoredProcedure [dbo].[usp_create_server_triggers_temptable] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE PROCEDURE [dbo].[usp_create_server_triggers_temptable]
	@_uuid binary(16)
WITH EXECUTE AS CALLER
AS
BEGIN
	SET  XACT_ABORT  ON
	SET  NOCOUNT  ON
	INSERT INTO #tbl_server_triggers_temptable (trigger_uuid, trigger_type, trigger_name, trigger_description,
	    trigger_is_valid, trigger_invalid_reason)
	    SELECT trigger_uuid, trigger_type, trigger_name, trigger_description, trigger_is_valid, trigger_invalid_reason
	    FROM dbo.tbl_automation_server_triggers_internal
	INSERT INTO #tbl_server_triggers_temptable (trigger_uuid, trigger_type, trigger_name, trigger_description,
	    trigger_is_valid, trigger_invalid_reason)
	    SELECT n.trigger_uuid, n.trigger_type, n.trigger_name, n.trigger_description, n.trigger_is_valid,
	        n.trigger_invalid_reason
	    FROM dbo.vw_server_triggers_nonnotification n
	    JOIN dbo.tbl_objects_acl a ON a.object_id = n.trigger_id
	    WHERE a.user_uuid = @_uuid AND a.read_access = 1
END
GO
/****** Object:  View [dbo].[vw_computers_count] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_computers_count]
AS
SELECT -1 AS computer_count, CAST(0x000000060000000A AS bigint) AS status
GO
/****** Object:  View [dbo].[vw_activethreats_aggr] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_activethreats_aggr]
AS
SELECT SourceUuid AS source_uuid, MAX(Severity) AS max_severity, COUNT(*) AS count_source_uuid
FROM dbo.tblf_activethreats_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY SourceUuid
GO
/****** Object:  View [dbo].[vw_security_product_functionality] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_security_product_functionality]
AS
SELECT DISTINCT SourceUuid_id AS sourceuuid_id
FROM dbo.tblf_functionality_products_status
WHERE is_history = 0 AND DeltaAction = 1
    AND Product IN (0x0000000600000003, 0x07100000000004FB, 0x07100000000007E2)
GO
/****** Object:  View [dbo].[vw_pomrel_updated] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_pomrel_updated]
AS
SELECT c.computer_uuid AS sourceuuid,
    MAX(CASE
        WHEN f.sourceuuid_id IS NULL THEN CAST(0x000000060000000B AS bigint)
        WHEN p.Problem = 0x00000001000000B3 THEN CAST(0x000000060000000B AS bigint)
        WHEN p.Problem IN (0x12000015, 0x12000016, 0x12000017, 0x12000018, 0x12000040, 0x12000041, 0x12000042,
                           0x120001BA, 0x120001BB) THEN CAST(0x000000060000000C AS bigint)
        ELSE CAST(0x000000060000000A AS bigint) END) AS status
FROM dbo.tbl_computers c
LEFT JOIN dbo.vw_security_product_functionality f ON f.sourceuuid_id = c.computer_id
LEFT JOIN dbo.tblf_functionality_problemsdetails_status p
    ON p.SourceUuid_id = f.sourceuuid_id AND p.is_history = 0 AND p.DeltaAction = 1
GROUP BY c.computer_uuid
GO
/****** Object:  View [dbo].[vw_functionality_problemsdetails_worst_severity] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_functionality_problemsdetails_worst_severity]
AS
SELECT ranked.sourceuuid, ranked.severity, ranked.problem, ranked.status
FROM (SELECT SourceUuid AS sourceuuid, Severity AS severity, Problem AS problem, Status AS status,
          ROW_NUMBER() OVER (PARTITION BY SourceUuid_id ORDER BY Severity DESC, Problem DESC, Status DESC) AS row_no
      FROM dbo.tblf_functionality_problemsdetails_status
      WHERE is_history = 0 AND DeltaAction = 1) ranked
WHERE ranked.row_no = 1
GO
/****** Object:  View [dbo].[vw_hwinventory_overview] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_hwinventory_overview]
AS
SELECT a.computer_id, a.computer_uuid,
    cpu.architecture_type AS cpu_architecture_type, cpu.number_of_cores AS cpu_number_of_cores,
    cpu.number_of_logical_cores AS cpu_number_of_logical_cores, cpu.manufacturer AS cpu_manufacturer,
    cpu.description AS cpu_description, ram.ram_capacity, mass.mass_capacity
FROM dbo.tbl_computers_aggr a
LEFT JOIN (SELECT SourceUuid_id, MIN(ArchitectureType) AS architecture_type, SUM(NumberOfCores) AS number_of_cores,
               SUM(NumberOfLogicalCores) AS number_of_logical_cores, MIN(Manufacturer) AS manufacturer,
               MIN(Description) AS description
           FROM dbo.tblf_hwinventory_processor_status
           WHERE is_history = 0 AND DeltaAction = 1 GROUP BY SourceUuid_id) cpu ON cpu.SourceUuid_id = a.computer_id
LEFT JOIN (SELECT SourceUuid_id, SUM(Capacity) AS ram_capacity
           FROM dbo.tblf_hwinventory_ram_status
           WHERE is_history = 0 AND DeltaAction = 1 GROUP BY SourceUuid_id) ram ON ram.SourceUuid_id = a.computer_id
LEFT JOIN (SELECT SourceUuid_id, SUM(Capacity) AS mass_capacity
           FROM dbo.tblf_hwinventory_massstorage_status
           WHERE is_history = 0 AND DeltaAction = 1 GROUP BY SourceUuid_id) mass ON mass.SourceUuid_id = a.computer_id
GO
/****** Object:  View [dbo].[vw_loggedusers_list_overview] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_loggedusers_list_overview]
AS
SELECT SourceUuid_id AS sourceuuid_id, SourceUuid AS sourceuuid, COUNT(*) AS _count, MIN(Name) AS any_name
FROM dbo.tblf_loggedusers_list_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY SourceUuid_id, SourceUuid
GO
/****** Object:  View [dbo].[vw_identifiers_list_status] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_identifiers_list_status]
AS
SELECT SourceUuid AS sourceuuid, SourceUuid_id AS sourceuuid_id,
    MAX(CASE WHEN Type = 0x0710000000000204 THEN Value END) AS serial_number,
    MAX(CASE WHEN Type = 0x0710000000000205 THEN Value END) AS computer_name,
    MAX(CASE WHEN Type = 0x071000000000054F THEN Value END) AS computer_workgroup,
    MAX(CASE WHEN Type = 0x0710000000000206 THEN Value END) AS fqdn,
    MAX(CASE WHEN Type = 0x071000000000059D THEN Value END) AS imei
FROM dbo.tblf_identifiers_list_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY SourceUuid, SourceUuid_id
GO
/****** Object:  View [dbo].[vw_quarantine_uploadedfile_last_event_sub] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_quarantine_uploadedfile_last_event_sub]
AS
SELECT Hash, MAX(Occurred) AS max_occurred
FROM dbo.tblf_quarantine_uploadedfile_event
GROUP BY Hash
GO
/****** Object:  View [dbo].[vw_quarantine_uploadedfile_last_event] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_quarantine_uploadedfile_last_event]
AS
SELECT e.SourceUuid_id, e.SourceUuid, e.Severity, e.Occurred, e.CSN, e.Hash, e.Path, e.Password, e.TaskId,
    e.TriggerId, e.InstanceId, e.sequence_no
FROM dbo.tblf_quarantine_uploadedfile_event e
JOIN dbo.vw_quarantine_uploadedfile_last_event_sub l ON l.Hash = e.Hash AND l.max_occurred = e.Occurred
GO
/****** Object:  View [dbo].[vw_last_scan_event] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_last_scan_event]
AS
SELECT SourceUuid AS source_uuid, MAX(Occurred) AS last_occurred
FROM dbo.tblf_scan_event
GROUP BY SourceUuid
GO
/****** Object:  View [dbo].[vw_last_scan_list_event] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_last_scan_list_event]
AS
SELECT e.CSN, e.SourceUuid_id, e.SourceUuid, e.Severity, e.Occurred, e.ScannedTargets, e.Scanned, e.Infected,
    e.Cleaned, e.Status, e.CompletionTime, e.ScannerId, e.ScanId, e.UserName, e.TaskId, e.TriggerId, e.InstanceId
FROM dbo.tblf_scan_event e
JOIN dbo.vw_last_scan_event l ON l.source_uuid = e.SourceUuid AND l.last_occurred = e.Occurred
GO
/****** Object:  View [dbo].[vw_unmanaged_computers_all] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_unmanaged_computers_all]
AS
SELECT g.Mac AS mac, g.Occurred AS occurred
FROM dbo.tblf_glimmet_newcomputers_status g
WHERE g.is_history = 0 AND g.DeltaAction = 1
    AND NOT EXISTS (SELECT 1 FROM dbo.tblf_network_ipaddresses_status n
                    WHERE n.Mac = g.Mac AND n.is_history = 0 AND n.DeltaAction = 1)
    AND NOT EXISTS (SELECT 1 FROM dbo.tbl_computers c
                    WHERE c.removed = 0 AND (c.computer_name = g.DnsNames OR c.computer_name = g.ComputerName
                                             OR c.computer_name = g.Mac))
GO
/****** Object:  View [dbo].[vw_unmanaged_computers_unique] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_unmanaged_computers_unique]
AS
SELECT mac, MAX(occurred) AS max_occurred
FROM dbo.vw_unmanaged_computers_all
GROUP BY mac
GO
/****** Object:  View [dbo].[vw_unmanaged_computes] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_unmanaged_computes]
AS
SELECT g.SourceUuid, g.SourceUuid_id, g.Occurred, g.Mac, g.Ipv4, g.Ipv6, g.DnsNames, g.ComputerName, g.OsType,
    g.NetCardVendor, g.Severity, g.OsName, g.MergedIdentifier
FROM dbo.tblf_glimmet_newcomputers_status g
JOIN dbo.vw_unmanaged_computers_unique u ON u.mac = g.Mac AND u.max_occurred = g.Occurred
WHERE g.is_history = 0 AND g.DeltaAction = 1
GO
/****** Object:  View [dbo].[vw_unmanaged_computes_aggr] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_unmanaged_computes_aggr]
AS
SELECT -1 AS count_all, CAST(0x0000000600000009 AS bigint) AS unmanaged
UNION
SELECT COUNT(*) AS count_all, CAST(0x0000000600000008 AS bigint) AS unmanaged FROM dbo.vw_unmanaged_computers_unique
GO
/****** Object:  View [dbo].[vw_threat_skelmar_origin] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_threat_skelmar_origin]
AS
SELECT f.sourceuuid_id, f.sourceuuid, f.severity, f.product, f.group_count, f.count_of_resolved,
    f.count_of_unresolved
FROM dbo.fact_fe_threat_event f
JOIN dbo.tblf_tessmoor_status t ON t.Hash = f.hash
WHERE t.DetectedBySkelmar = 1 AND t.is_history = 0 AND t.DeltaAction = 1
GO
/****** Object:  View [dbo].[vw_durrow_analyses] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_durrow_analyses]
AS
SELECT a.AnalysedHash, a.AnalysisKey, a.AnalysisPermissions, a.AnalysisProgressSerialNumber,
    a.AnalysisResultSerialNumber, a.AnalysisState, a.AnalysisTimestamp, a.DeltaAction, a.Occurred, a.Score,
    a.Severity, a.SourceUuid, a.SourceUuid_id, s.CSN, a.sequence_no, a.is_history
FROM dbo.tblf_durrowanalyses_status a
JOIN (SELECT sub.CSN, sub.Hash AS AnalysedHash,
          ISNULL(MIN(CASE WHEN d.AnalysisTimestamp >= sub.Occurred THEN d.AnalysisTimestamp END),
                 MAX(CASE WHEN d.AnalysisTimestamp < sub.Occurred THEN d.AnalysisTimestamp END)) AS AnalysisTimestamp
      FROM dbo.tblf_submittedfiles_event sub
      JOIN dbo.tblf_durrowanalyses_status d ON d.AnalysedHash = sub.Hash
      WHERE sub.Destination = 0x2A02000A
      GROUP BY sub.CSN, sub.Hash) s ON s.AnalysedHash = a.AnalysedHash AND s.AnalysisTimestamp = a.AnalysisTimestamp
GO
/****** Object:  View [dbo].[vw_certificates_peercertificate_gby_serial_number] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_certificates_peercertificate_gby_serial_number]
AS
SELECT COUNT(*) AS source_uuid_count, SerialNumber AS serial_number
FROM dbo.tblf_certificates_peercertificate_status
WHERE is_history = 0 AND DeltaAction = 1
GROUP BY SerialNumber
GO
/****** Object:  View [dbo].[vw_certificates_peercertificate_gby_issuer] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_certificates_peercertificate_gby_issuer]
AS
SELECT SUM(s.serial_number_count) AS source_uuid_count, c.certificate_issuer_id AS issuer
FROM dbo.tbl_certificates c
LEFT JOIN (SELECT COUNT(SerialNumber) AS serial_number_count, SerialNumber AS serialnumber
           FROM dbo.tblf_certificates_peercertificate_status
           WHERE is_history = 0 AND DeltaAction = 1
           GROUP BY SerialNumber) s ON s.serialnumber = c.certificate_serial_number
GROUP BY c.certificate_issuer_id
GO
/****** Object:  View [dbo].[vw_certificates_authority_is_present] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_certificates_authority_is_present]
AS
SELECT c.certificate_id,
    CASE WHEN EXISTS (SELECT 1 FROM dbo.tbl_certification_authorities a
                      WHERE a.authority_id = c.certificate_issuer_id AND a.removed = 0) THEN 1 ELSE 0 END AS is_present
FROM dbo.tbl_certificates c
GO
/****** Object:  View [dbo].[vw_appliedpolicieslist_status] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_appliedpolicieslist_status]
AS
SELECT a.CSN, a.SourceUuid_id, a.SourceUuid, a.Severity, a.Occurred, a.DeltaAction, a.Policy_Order, a.Policy_Uuid,
    a.Policy_Version, a.Parent_Uuid, a.Parent_Type, a.is_history, a.HeldTo, a.sequence_no,
    CASE WHEN c.object_version = a.Policy_Version THEN CAST(0x000000060000000D AS bigint)
         WHEN c.object_version > a.Policy_Version THEN CAST(0x000000060000000F AS bigint)
         ELSE CAST(0x000000060000000E AS bigint) END AS Policy_CheckStatus
FROM dbo.tblf_appliedpolicieslist_status a
JOIN dbo.tbl_static_object_changes c ON c.object_uuid = a.Policy_Uuid
WHERE a.DeltaAction = 1
GO
/****** Object:  View [dbo].[vw_policies] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_policies]
AS
SELECT policy_id, policy_uuid, policy_name, policy_description, removed, policy_product, is_locked
FROM dbo.tbl_policies
WHERE envelope_for = 0
GO
/****** Object:  View [dbo].[vw_policies_ext] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_policies_ext]
AS
SELECT p.policy_id, p.policy_uuid, p.policy_name, p.policy_description, p.policy_product,
    p.is_locked AS policy_is_locked, c.created_timestamp AS policy_created_timestamp,
    c.transaction_timestamp AS policy_modified_timestamp,
    u.user_id, u.user_uuid, u.user_login AS user_name, u.user_full_name, u.native AS user_native,
    CASE WHEN u.user_id IS NULL THEN 1 ELSE 0 END AS user_is_removed,
    acl.user_uuid AS acl_user_uuid, acl.read_access AS acl_read_access, acl.use_access AS acl_use_access,
    acl.write_access AS acl_write_access, acl.group_uuid AS acl_group_uuid,
    CASE WHEN p.target_hash IS NULL OR p.target_hash = 0x0000000000000000000000000000000000000000000000000000000000000000 THEN 0 ELSE 1 END AS policy_has_associated_target
FROM dbo.tbl_policies p
JOIN dbo.tbl_objects_acl acl ON acl.object_id = p.policy_id AND acl.object_type = 80 AND acl.read_access = 1
JOIN dbo.tbl_static_object_changes c ON c.object_uuid = p.policy_uuid AND c.object_type = 80
LEFT JOIN dbo.tbl_security_users u ON u.user_uuid = c.user_uuid AND u.removed = 0
WHERE p.removed = 0 AND p.envelope_for = 0
GO
/****** Object:  View [dbo].[vw_not_assigned_policies] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_not_assigned_policies]
AS
SELECT DISTINCT p.policy_id, p.policy_uuid, CAST(NULL AS binary(16)) AS target_uuid,
    CAST(NULL AS nchar(1)) AS target_name, CAST(NULL AS nchar(1)) AS target_description, 0 AS relation_type,
    0 AS priority, CAST(NULL AS binary(16)) AS association_policy_uuid, CAST(NULL AS binary(16)) AS assignment_uuid
FROM dbo.tbl_policies p
WHERE p.removed = 0
    AND NOT EXISTS (SELECT 1 FROM dbo.tbl_policies_associations a WHERE a.policy_id = p.policy_id)
GO
/****** Object:  View [dbo].[vw_policies_associations_relations] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_policies_associations_relations]
AS
SELECT r.relation_id, r.relation_uuid, r.relation_type, r.parent_id, r.parent_uuid, r.removed, a.policy_uuid,
    a.policy_id, a.priority, a.assignment_uuid
FROM dbo.tbl_policies_associations a
JOIN dbo.tbl_policies_relations r ON r.relation_id = a.relation_id
WHERE r.removed = 0
GO
/****** Object:  View [dbo].[vw_exclusions_ext] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_exclusions_ext]
AS
SELECT e.exclusion_id, e.exclusion_uuid, e.criteria AS exclusion_criteria, e.description AS exclusion_description,
    e.policy_id AS transport_policy_id, e.policy_uuid AS transport_policy_uuid,
    c.created_timestamp AS exclusion_created_timestamp, c.transaction_timestamp AS exclusion_modified_timestamp,
    u.user_id, u.user_uuid, u.user_login AS user_name, u.user_full_name, u.native AS user_native,
    CASE WHEN u.user_id IS NULL THEN 1 ELSE 0 END AS user_is_removed,
    acl.user_uuid AS acl_user_uuid, acl.read_access AS acl_read_access, acl.use_access AS acl_use_access,
    acl.write_access AS acl_write_access, acl.group_uuid AS acl_group_uuid
FROM dbo.tbl_exclusions e
JOIN dbo.tbl_objects_acl acl ON acl.object_id = e.exclusion_id AND acl.object_type = 140 AND acl.read_access = 1
JOIN dbo.tbl_static_object_changes c ON c.object_uuid = e.exclusion_uuid AND c.object_type = 140
LEFT JOIN dbo.tbl_security_users u ON u.user_uuid = c.user_uuid AND u.removed = 0
GO
/****** Object:  View [dbo].[vw_groups] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_groups]
AS
SELECT group_uuid, group_id, parent_uuid, parent_id, group_name, group_comment, 1 AS group_type, 0 AS group_order
FROM dbo.tbl_static_groups WHERE removed = 0
UNION ALL
SELECT group_uuid, group_id, parent_uuid, parent_id, group_name, group_comment, 2 AS group_type, group_order
FROM dbo.tbl_dynamic_groups WHERE removed = 0
GO
/****** Object:  View [dbo].[vw_targets] ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[vw_targets]
AS
SELECT group_uuid AS target_uuid, group_id AS target_id, parent_uuid, parent_id, group_name AS target_name,
    group_comment AS target_comment, 81 AS target_type, group_id
FROM dbo.tbl_static_groups WHERE removed = 0
UNION ALL
SELECT group_uuid AS target_uuid, group_id AS target_id, parent_uuid, parent_id, group_name AS target_name,
    group_comment AS target_comment, 82 AS target_type, group_id
FROM dbo.tbl_dynamic_groups WHERE removed = 0
UNION ALL
SELECT computer_uuid AS target_uuid, computer_id AS target_id, parent_uuid, parent_id, computer_name AS target_name,
    computer_comment AS target_comment, 83 AS target_type, parent_id AS group_id
FROM dbo.tbl_computers WHERE removed = 0
GO
