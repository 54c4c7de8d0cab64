-- vw_quarantine_uploadedfile_last_event_sub: per file hash, the time of its latest upload
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_quarantine_uploadedfile_last_event_sub` AS
    SELECT Hash, MAX(Occurred) AS max_occurred
    FROM tblf_quarantine_uploadedfile_event
    GROUP BY Hash;
-- vw_quarantine_uploadedfile_last_event: the latest uploads of each quarantined file
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_quarantine_uploadedfile_last_event` AS
    SELECT e.SourceUuid_id, e.SourceUuid, e.Severity, e.Occurred, e.CSN, e.Hash, e.Path, e.Password, e.TaskId,
        e.TriggerId, e.InstanceId, e.sequence_no
    FROM tblf_quarantine_uploadedfile_event e
    JOIN vw_quarantine_uploadedfile_last_event_sub l ON l.Hash = e.Hash AND l.max_occurred = e.Occurred;
-- vw_last_scan_event: per computer, the time of its latest scan
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_last_scan_event` AS
    SELECT SourceUuid AS source_uuid, MAX(Occurred) AS last_occurred
    FROM tblf_scan_event
    GROUP BY SourceUuid;
-- vw_last_scan_list_event: the latest scans of each computer
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_last_scan_list_event` AS
    SELECT e.CSN, e.SourceUuid_id, e.SourceUuid, e.Severity, e.Occurred, e.ScannedTargets, e.Scanned, e.Infected,
        e.Cleaned, e.Status, e.CompletionTime, e.ScannerId, e.ScanId, e.UserName, e.TaskId, e.TriggerId,
        e.InstanceId
    FROM tblf_scan_event e
    JOIN vw_last_scan_event l ON l.source_uuid = e.SourceUuid AND l.last_occurred = e.Occurred;
-- vw_unmanaged_computers_all: current discovery sightings that match no managed computer
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_unmanaged_computers_all` AS
    SELECT g.Mac AS mac, g.Occurred AS occurred
    FROM tblf_glimmet_newcomputers_status g
    WHERE g.is_history = 0 AND g.DeltaAction = 1
        AND NOT EXISTS (SELECT 1 FROM tblf_network_ipaddresses_status n
                        WHERE n.Mac = g.Mac AND n.is_history = 0 AND n.DeltaAction = 1)
        AND NOT EXISTS (SELECT 1 FROM tbl_computers c
                        WHERE c.removed = 0 AND (c.computer_name = g.DnsNames OR c.computer_name = g.ComputerName
                                                 OR c.computer_name = g.Mac));
-- vw_unmanaged_computers_unique: per unmanaged MAC address, its latest sighting
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_unmanaged_computers_unique` AS
    SELECT mac, MAX(occurred) AS max_occurred
    FROM vw_unmanaged_computers_all
    GROUP BY mac;
-- vw_unmanaged_computes: the latest current sensor rows of each unmanaged MAC address
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_unmanaged_computes` AS
    SELECT g.SourceUuid, g.SourceUuid_id, g.Occurred, g.Mac, g.Ipv4, g.Ipv6, g.DnsNames, g.ComputerName, g.OsType,
        g.NetCardVendor, g.Severity, g.OsName, g.MergedIdentifier
    FROM tblf_glimmet_newcomputers_status g
    JOIN vw_unmanaged_computers_unique u ON u.mac = g.Mac AND u.max_occurred = g.Occurred
    WHERE g.is_history = 0 AND g.DeltaAction = 1;
-- vw_unmanaged_computes_aggr: the placeholder row and the number of unmanaged MAC addresses
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_unmanaged_computes_aggr` AS
    SELECT -1 AS count_all, CAST(25769803785 AS UNSIGNED) AS unmanaged
    UNION
    SELECT COUNT(*) AS count_all, CAST(25769803784 AS UNSIGNED) AS unmanaged FROM vw_unmanaged_computers_unique;
-- vw_threat_skelmar_origin: detections of files that the cloud sandbox detected, once per current reputation row
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_threat_skelmar_origin` AS
    SELECT f.sourceuuid_id, f.sourceuuid, f.severity, f.product, f.group_count, f.count_of_resolved,
        f.count_of_unresolved
    FROM fact_fe_threat_event f
    JOIN tblf_tessmoor_status t ON t.Hash = f.hash
    WHERE t.DetectedBySkelmar = 1 AND t.is_history = 0 AND t.DeltaAction = 1;
-- vw_durrow_analyses_sub: per cloud-sandbox submission, the first analysis time at or after it, else the last before it
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_durrow_analyses_sub` AS
    SELECT s.CSN, s.Hash AS AnalysedHash,
        IFNULL(MIN(CASE WHEN a.AnalysisTimestamp >= s.Occurred THEN a.AnalysisTimestamp END),
               MAX(CASE WHEN a.AnalysisTimestamp < s.Occurred THEN a.AnalysisTimestamp END)) AS AnalysisTimestamp
    FROM tblf_submittedfiles_event s
    JOIN tblf_durrowanalyses_status a ON a.AnalysedHash = s.Hash
    WHERE s.Destination = 704774154
    GROUP BY s.CSN, s.Hash;
-- vw_durrow_analyses: the analysis rows that answer each cloud-sandbox submission
CREATE ALGORITHM=UNDEFINED SQL SECURITY INVOKER VIEW `vw_durrow_analyses` AS
    SELECT a.AnalysedHash, a.AnalysisKey, a.AnalysisPermissions, a.AnalysisProgressSerialNumber,
        a.AnalysisResultSerialNumber, a.AnalysisState, a.AnalysisTimestamp, a.DeltaAction, a.Occurred, a.Score,
        a.Severity, a.SourceUuid, a.SourceUuid_id, s.CSN, a.sequence_no, a.is_history
    FROM tblf_durrowanalyses_status a
    JOIN vw_durrow_analyses_sub s ON s.AnalysedHash = a.AnalysedHash AND s.AnalysisTimestamp = a.AnalysisTimestamp;
