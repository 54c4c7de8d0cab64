-- The first-generation tag store (MySQL dialect): its 4 MiB storage blocks,
-- the metadata record of every snapshot epoch, the attribute (object column)
-- journal and the two alternating frame journals, one row per non-zero
-- 64-bit word of the bitmap of a tag. Which frame table is active is recorded
-- under 'tag_active_passive' in tbl_key_value_pairs. Tag names compare byte
-- by byte, so a frame name is kept as the bytes of its UTF-8 text (up to 255
-- characters), which also sorts the frames in byte order.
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
    column_name VARCHAR(255) NOT NULL,
    column_id INT NOT NULL,
    epoch BIGINT NOT NULL,
    removed SMALLINT NOT NULL DEFAULT 0,
    KEY ix_tags_attribute_column (column_id, epoch),
    KEY ix_tags_attribute_epoch (epoch)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_zig (
    frame VARBINARY(1020) NOT NULL,
    blockindex INT NOT NULL,
    blockdata BIGINT NOT NULL,
    KEY ix_tags_zig_frame (frame, blockindex)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS tbl_tags_zag (
    frame VARBINARY(1020) NOT NULL,
    blockindex INT NOT NULL,
    blockdata BIGINT NOT NULL,
    KEY ix_tags_zag_frame (frame, blockindex)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- The second-generation tag store: one row per tag name and object type with
-- the portable Roaring serialisation of the ids that carry the tag. Rows are
-- replaced by their row uuid. Tag names compare byte by byte, so a name is
-- kept as the bytes of its UTF-8 text (up to 255 characters).
CREATE TABLE IF NOT EXISTS tbl_tags_g2_data (
    tag_name VARBINARY(1020) NOT NULL,
    object_type INT NOT NULL,
    row_uuid BINARY(16) NOT NULL PRIMARY KEY,
    data LONGBLOB NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
