-- The first-generation tag store (MySQL dialect): its 4 MiB storage blocks,
-- the metadata record of every snapshot epoch, the attribute (object column)
-- journal and the two alternating frame journals, one row per non-zero
-- 64-bit word of a tag's bitmap. Which frame table is active is recorded
-- under 'tag_active_passive' in tbl_key_value_pairs. Tag and object names
-- compare byte by byte.
CREATE TABLE IF NOT EXISTS tbl_tags_data (
    data_id INT NOT NULL PRIMARY KEY,
    data LONGBLOB NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_metadata (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    data LONGBLOB NOT NULL,
    epoch BIGINT NOT NULL,
    KEY ix_tags_metadata_epoch (epoch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_attribute (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    column_name VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
    column_id INT NOT NULL,
    epoch BIGINT NOT NULL,
    removed SMALLINT NOT NULL DEFAULT 0,
    KEY ix_tags_attribute_column (column_id, epoch),
    KEY ix_tags_attribute_epoch (epoch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_zig (
    frame VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
    blockindex INT NOT NULL,
    blockdata BIGINT NOT NULL,
    KEY ix_tags_zig_frame (frame, blockindex)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_zag (
    frame VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
    blockindex INT NOT NULL,
    blockdata BIGINT NOT NULL,
    KEY ix_tags_zag_frame (frame, blockindex)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
