-- Tables of the program's database (Data/KXClient.mdb).
--
-- Dates are text "YYYY-MM-DD HH:MM:SS" (local time), so they sort and compare
-- as text and date arithmetic works on them. Titles use the GBK collation that
-- the program registers on every connection (GBK byte order, ASCII letters
-- without regard to case); addresses and names compare without regard to
-- ASCII case. Columns may hold NULL, as the readers expect (a NULL date reads
-- as the caller's default). The program makes the file in WAL mode, so that
-- the reader and the plug-in tool can use it at the same time.

CREATE TABLE tbl_Blog (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT COLLATE GBK DEFAULT '',
    path TEXT DEFAULT '',
    parent_id INTEGER DEFAULT 0,
    description TEXT DEFAULT '',
    web_url TEXT COLLATE NOCASE DEFAULT '',
    xml_url TEXT COLLATE NOCASE DEFAULT '',
    copyright TEXT DEFAULT '',
    myuser TEXT COLLATE NOCASE DEFAULT '',
    isfolder INTEGER DEFAULT 0,
    lasttime TEXT DEFAULT '1900-01-01 00:00:00',
    updatetime TEXT DEFAULT '1900-01-01 00:00:00',
    intervalTime INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_Blog_parent ON tbl_Blog (parent_id);
CREATE INDEX idx_Blog_xml_url ON tbl_Blog (xml_url);

CREATE TABLE tbl_BlogItem (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    blog_id INTEGER DEFAULT 0,
    title TEXT COLLATE GBK DEFAULT '',
    link TEXT COLLATE NOCASE DEFAULT '',
    author TEXT COLLATE GBK DEFAULT '',
    category TEXT COLLATE GBK DEFAULT '',
    pubdate TEXT DEFAULT '1899-12-30 00:00:00',
    description TEXT DEFAULT '',
    downdate TEXT DEFAULT '1899-12-30 00:00:00',
    "read" INTEGER DEFAULT 0,
    importmant INTEGER DEFAULT 0,
    myext TEXT DEFAULT ''
);
CREATE INDEX idx_BlogItem_blog ON tbl_BlogItem (blog_id, downdate);
CREATE INDEX idx_BlogItem_link ON tbl_BlogItem (link);

CREATE TABLE tbl_User (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    myuser TEXT COLLATE NOCASE DEFAULT '',
    nickname TEXT DEFAULT '',
    pic TEXT DEFAULT '',
    msn TEXT DEFAULT '',
    lasttime TEXT DEFAULT '1900-01-01 00:00:00',
    pic2 BLOB,
    mynote BLOB
);
CREATE INDEX idx_User_myuser ON tbl_User (myuser);

CREATE TABLE tbl_Msg (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    msgtype INTEGER DEFAULT 0,
    mydate TEXT DEFAULT '1900-01-01 00:00:00',
    myuser TEXT DEFAULT '',
    mymate TEXT DEFAULT '',
    mynote TEXT DEFAULT '',
    myext TEXT DEFAULT '',
    body BLOB
);
CREATE INDEX idx_Msg_type ON tbl_Msg (msgtype);

CREATE TABLE tbl_Fav (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT COLLATE GBK DEFAULT '',
    path TEXT DEFAULT '',
    parent_id INTEGER DEFAULT 0
);
CREATE INDEX idx_Fav_parent ON tbl_Fav (parent_id);

CREATE TABLE tbl_FavItem (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    fav_id INTEGER DEFAULT 0,
    title TEXT COLLATE GBK DEFAULT '',
    url TEXT COLLATE NOCASE DEFAULT '',
    saveurl TEXT DEFAULT '',
    favtime TEXT DEFAULT '1900-01-01 00:00:00'
);
CREATE INDEX idx_FavItem_fav ON tbl_FavItem (fav_id);
CREATE INDEX idx_FavItem_url ON tbl_FavItem (url);

CREATE TABLE tbl_Setting (
    mytype TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    mysetting TEXT DEFAULT ''
);
