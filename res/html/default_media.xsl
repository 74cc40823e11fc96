<?xml version="1.0" encoding="UTF-8"?>
<!-- The program's media style: one item with its enclosures, each with play and download buttons. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-public="-//W3C//DTD HTML 4.01 Transitional//EN"
              doctype-system="http://www.w3.org/TR/html4/loose.dtd"/>

  <xsl:template match="/">
    <xsl:apply-templates select="INFO"/>
  </xsl:template>

  <xsl:template match="INFO">
    <html>
      <head>
        <title>Varnelle</title>
        <style type="text/css">
body { margin: 0; margin-left: 0; margin-top: 0; margin-right: 0; line-height: 25px;
       background: #FFFFFF; color: #1F2D3D;
       font-family: "宋体", SimSun, "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif;
       font-size: 12px; }
table { font-family: "宋体", SimSun, "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif;
        font-size: 12px; width: 100%; border-top: 1px solid #CDCDCD; border-bottom: 1px solid #CDCDCD;
        border-collapse: collapse; }
div { font-size: 9pt; background-color: #FFFFFF; }
table.qv-head { height: 10px; background-color: Moccasin; border-top: 3px solid #2F6DB5; }
table.qv-head td { padding: 4px 14px; vertical-align: middle; }
table.qv-head td.qv-title { font-size: 14px; font-weight: bold; }
table.qv-head td.qv-meta { text-align: right; vertical-align: bottom; color: #4A5A6A; white-space: nowrap; }
div.qv-body { padding: 10px 18px 18px 18px; word-wrap: break-word; }
div.qv-body img { max-width: 100%; height: auto; }
div.qv-body table { width: auto; border: none; }
a { color: #000000; text-decoration: underline; }
a:hover { color: #666666; }
div.qv-label { padding: 6px 18px 0 18px; font-weight: bold; color: #2F6DB5; }
div.qv-media { padding: 0 18px 18px 18px; }
table.qv-media td { padding: 3px 8px; border-bottom: 1px solid #E4ECF5; }
table.qv-media tr:nth-child(even) td { background: #F3F7FC; }
table.qv-media td.qv-size { text-align: right; white-space: nowrap; width: 80px; }
table.qv-media td.qv-type { color: #4A5A6A; width: 140px; }
table.qv-media td.qv-buttons { text-align: right; white-space: nowrap; width: 150px; }
table.qv-media button { font-family: inherit; font-size: 12px; margin-left: 6px; padding: 1px 10px;
                        color: #FFFFFF; background: #2F6DB5; border: 1px solid #24579A;
                        border-radius: 3px; cursor: pointer; }
table.qv-media button:hover { background: #3B82D4; }
        </style>
      </head>
      <body>
        <table class="qv-head" cellspacing="0" cellpadding="0">
          <tr>
            <td class="qv-title">
              <a id="qv-link" href="{LINK}" title="点击此处阅读此日记的详细内容">
                <xsl:value-of select="TITLE" disable-output-escaping="yes"/>
              </a>
            </td>
            <td class="qv-meta">
              <b><xsl:value-of select="AUTHOR" disable-output-escaping="yes"/></b>
              <br/>
              <xsl:value-of select="PUBDATE"/>
            </td>
          </tr>
        </table>
        <div class="qv-body">
          <xsl:value-of select="DESCRIPTION" disable-output-escaping="yes"/>
        </div>
        <div class="qv-label">媒体列表：</div>
        <div class="qv-media">
          <table id="qv-media" class="qv-media" cellspacing="0" cellpadding="0"><tbody></tbody></table>
        </div>
        <div id="qv-ext" style="display:none" data-item="{number(ID)}"><xsl:value-of select="MYEXT"/></div>
        <script type="text/javascript"><![CDATA[
// The size of an enclosure as the list shows it; a blank cell when the
// length is unknown.
function qvFormatSize(length) {
  var text = length === null || length === undefined ? '' : String(length).replace(/^\s+|\s+$/g, '');
  if (!/^[0-9]+$/.test(text)) return '';
  var n = parseInt(text, 10);
  if (n >= 1048576) return (n / 1048576).toFixed(2) + 'MB';
  if (n >= 1024) return (n / 1024).toFixed(2) + 'KB';
  return n + 'B';
}
function qvCallProgram(name, args) {
  var ext = window.external;
  if (ext && typeof ext[name] === 'function') ext[name].apply(ext, args);
}
(function () {
  var source = document.getElementById('qv-ext');
  var table = document.getElementById('qv-media');
  if (!source || !table) return;
  var itemId = parseInt(source.getAttribute('data-item'), 10);
  var doc = new DOMParser().parseFromString(source.textContent, 'text/xml');
  var root = doc.documentElement;
  if (!root || root.nodeName !== 'EXT' || doc.getElementsByTagName('parsererror').length) return;
  var body = table.tBodies[0];
  // Feed values become text of the cells, never mark-up.
  function cell(row, cls, text) {
    var td = row.insertCell(-1);
    td.className = cls;
    td.textContent = text;
    return td;
  }
  function button(td, caption, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = caption;
    b.onclick = action;
    td.appendChild(b);
  }
  for (var g = root.firstChild; g; g = g.nextSibling) {
    if (g.nodeName !== 'ENCLOSURES') continue;
    for (var e = g.firstChild; e; e = e.nextSibling) {
      if (e.nodeName !== 'ENCLOSURE') continue;
      (function (url, type, length, file) {
        var row = body.insertRow(-1);
        var name = url.substring(url.lastIndexOf('/') + 1);
        try { name = decodeURIComponent(name); } catch (err) {}
        cell(row, 'qv-name', name);
        cell(row, 'qv-type', type);
        cell(row, 'qv-size', qvFormatSize(length));
        var td = cell(row, 'qv-buttons', '');
        if (file) button(td, '播 放', function () { qvCallProgram('ShellExecuteFromIE', [file]); });
        button(td, '下 载', function () { qvCallProgram('DownStream', [url, itemId]); });
      })(e.getAttribute('url') || '', e.getAttribute('type') || '',
         e.getAttribute('length'), e.getAttribute('file') || '');
    }
  }
})();
]]></script>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
