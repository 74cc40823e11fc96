<?xml version="1.0" encoding="UTF-8"?>
<!-- The program's list style: a feed's unread items, newest first. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"
              doctype-public="-//W3C//DTD HTML 4.01 Transitional//EN"
              doctype-system="http://www.w3.org/TR/html4/loose.dtd"/>

  <xsl:template match="/">
    <xsl:apply-templates select="rss/channel"/>
  </xsl:template>

  <xsl:template match="channel">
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
a:link { color: #1A56A8; text-decoration: none; }
a:visited { color: #808080; text-decoration: none; }
a:active, a:hover { color: #D0021B; text-decoration: underline; }
div.qv-list { padding: 4px 18px 18px 18px; }
div.qv-entry { padding: 6px 0 6px 0; border-bottom: 1px dashed #C9D6E6; }
div.qv-line { line-height: 22px; }
a.qv-item { font-size: 14px; font-weight: bold; }
span.qv-date { color: #898989; margin-left: 10px; }
a.qv-locate { display: inline-block; margin-left: 8px; padding: 0 5px; line-height: 16px;
              font-size: 11px; font-weight: bold; color: #FFFFFF; background: #2F6DB5;
              border-radius: 2px; text-decoration: none; }
a.qv-locate:visited { color: #FFFFFF; }
a.qv-locate:hover { color: #FFFFFF; background: #D0021B; text-decoration: none; }
        </style>
      </head>
      <body>
        <table class="qv-head" cellspacing="0" cellpadding="0">
          <tr>
            <td class="qv-title" width="75%">
              <a href="{link}" title="点击此处访问博客主页">
                <xsl:value-of select="title" disable-output-escaping="yes"/>
              </a>
            </td>
            <td class="qv-meta" width="25%" align="right" valign="bottom">
              <b><xsl:value-of select="copyright" disable-output-escaping="yes"/></b>
              <br/>
              <xsl:value-of select="pubDate"/>
            </td>
          </tr>
        </table>
        <div class="qv-list">
          <xsl:for-each select="item">
            <div class="qv-entry">
              <div class="qv-line">
                <a class="qv-item" href="{link}" target="_blank" data-qv-id="{number(myid)}">
                  <xsl:value-of select="title" disable-output-escaping="yes"/>
                </a>
                <span class="qv-date"><xsl:value-of select="pubDate"/></span>
                <a class="qv-locate" href="#" title="定位到日记项" data-qv-id="{number(myid)}">D</a>
              </div>
            </div>
          </xsl:for-each>
        </div>
        <script type="text/javascript"><![CDATA[
// Clicking an item's title marks it read; its D button shows it in the item
// list of a new reading window.
(function () {
  function callProgram(name, args) {
    try {
      var ext = window.external;
      if (ext && typeof ext[name] === 'function') ext[name].apply(ext, args);
    } catch (e) {}
  }
  function bind(selector, handler) {
    var links = document.querySelectorAll(selector);
    for (var i = 0; i < links.length; i++) links[i].addEventListener('click', handler);
  }
  bind('a.qv-item', function () {
    callProgram('SetItemRead', [Number(this.getAttribute('data-qv-id'))]);
  });
  bind('a.qv-locate', function (event) {
    event.preventDefault();
    callProgram('LocateItem', [Number(this.getAttribute('data-qv-id')), true]);
  });
})();
]]></script>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
