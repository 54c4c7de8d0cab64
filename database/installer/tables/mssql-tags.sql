-- The first-generation tag store (Microsoft SQL Server dialect): its 4 MiB
-- storage blocks, the metadata record of every snapshot epoch, the attribute
-- (object column) journal and the two alternating frame journals, one row
-- per non-zero 64-bit word of the bitmap of a tag. Which frame table is active is
-- recorded under 'tag_active_passive' in tbl_key_value_pairs. Tag names
-- compare and sort by their code units, so frame names take a binary collation.
IF OBJECT_ID('dbo.tbl_tags_data', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_data (
	data_id int NOT NULL PRIMARY KEY,
	data varbinary(max) NOT NULL
)
GO
IF OBJECT_ID('dbo.tbl_tags_metadata', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_metadata (
	id bigint NOT NULL IDENTITY(1,1) PRIMARY KEY,
	data varbinary(max) NOT NULL,
	epoch bigint NOT NULL,
	INDEX ix_tags_metadata_epoch (epoch)
)
GO
IF OBJECT_ID('dbo.tbl_tags_attribute', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_attribute (
	id bigint NOT NULL IDENTITY(1,1) PRIMARY KEY,
	column_name nvarchar(255) NOT NULL,
	column_id int NOT NULL,
	epoch bigint NOT NULL,
	removed smallint NOT NULL DEFAULT 0,
	INDEX ix_tags_attribute_column (column_id, epoch),
	INDEX ix_tags_attribute_epoch (epoch)
)
GO
IF OBJECT_ID('dbo.tbl_tags_zig', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_zig (
	frame nvarchar(255) COLLATE Latin1_General_100_BIN2 NOT NULL,
	blockindex int NOT NULL,
	blockdata bigint NOT NULL,
	INDEX ix_tags_zig_frame (frame, blockindex)
)
GO
IF OBJECT_ID('dbo.tbl_tags_zag', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_zag (
	frame nvarchar(255) COLLATE Latin1_General_100_BIN2 NOT NULL,
	blockindex int NOT NULL,
	blockdata bigint NOT NULL,
	INDEX ix_tags_zag_frame (frame, blockindex)
)
GO
-- The second-generation tag store: one row per tag name and object type with
-- the portable Roaring serialisation of the ids that carry the tag. Rows are
-- replaced by their row uuid; tag names compare by their code units.
IF OBJECT_ID('dbo.tbl_tags_g2_data', 'U') IS NULL
CREATE TABLE dbo.tbl_tags_g2_data (
	tag_name nvarchar(255) COLLATE Latin1_General_100_BIN2 NOT NULL,
	object_type int NOT NULL,
	row_uuid binary(16) NOT NULL PRIMARY KEY,
	data varbinary(max) NOT NULL
)
GO
