-- The settings rows the program expects to find: one XML document per kind,
-- holding the defaults. "\r\n" and "\t" stand for CR LF and TAB.

INSERT INTO tbl_Setting (mytype, mysetting) VALUES
('_KX_BASESET', '<?xml version=''1.0'' encoding=''UTF-16''?>\r\n<INFO>\r\n\t\t<BLOGTIME>30</BLOGTIME>\r\n\t\t<ITEMTIME>5</ITEMTIME>\r\n\t\t<ISDELITEM>1</ISDELITEM>\r\n\t\t<ISSHOWSTYLE>0</ISSHOWSTYLE>\r\n\t\t<FAVPATH></FAVPATH>\r\n\t\t<MEDIAPATH></MEDIAPATH>\r\n</INFO>\r\n'),
('_KX_NETWORKSET', '<?xml version=''1.0'' encoding=''UTF-16''?>\r\n<INFO>\r\n\t\t<SERVER></SERVER>\r\n\t\t<ISPROXY>0</ISPROXY>\r\n\t\t<PROXYNAME></PROXYNAME>\r\n\t\t<PROXYPWD></PROXYPWD>\r\n</INFO>\r\n'),
('_KX_LOGONSET', '<?xml version=''1.0'' encoding=''UTF-16''?>\r\n<INFO>\r\n\t\t<USERGUID></USERGUID>\r\n\t\t<USERID></USERID>\r\n\t\t<USERPWD></USERPWD>\r\n\t\t<ISAUTOLOGON>0</ISAUTOLOGON>\r\n\t\t<ISSAVEPWD>0</ISSAVEPWD>\r\n</INFO>\r\n'),
('_KX_ADSET', '<?xml version=''1.0'' encoding=''UTF-16''?>\r\n<INFO>\r\n\t\t<LASTTIME>1900-01-01 00:00:00</LASTTIME>\r\n</INFO>\r\n');

UPDATE tbl_Setting SET mysetting = replace(replace(mysetting, '\r\n', char(13, 10)), '\t', char(9));
