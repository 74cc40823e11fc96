<?xml version="1.0" encoding="UTF-8"?>
<!-- The program's blog style: one item, its text, and a count-down that opens the item's own page. -->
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
div.qv-wait { text-align: center; padding: 8px 0 0 0; }
div.qv-progress { position: relative; width: 132px; height: 10px; margin: 0 auto;
                  border: 1px solid #000000; background: #FFFFFF; overflow: hidden; }
div.qv-progress span { position: absolute; top: 1px; width: 8px; height: 8px;
                       background: LightSkyBlue; display: none; }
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
        <div class="qv-wait">
          <div id="qv-progress" class="qv-progress" data-timeout="{number(TIMEOUT)}">
            <span></span><span></span><span></span><span></span><span></span>
          </div>
        </div>
        <div class="qv-body">
          <xsl:value-of select="DESCRIPTION" disable-output-escaping="yes"/>
        </div>
        <script type="text/javascript"><![CDATA[
(function () {
  var bar = document.getElementById('qv-progress');
  var link = document.getElementById('qv-link');
  if (!bar) return;
  var secs = parseInt(bar.getAttribute('data-timeout'), 10);
  if (!(secs >= 1)) secs = 1;
  var blocks = bar.getElementsByTagName('span');
  var pitch = 10, width = 132, step = 0;
  // The lead block is opaque, the ones behind it fade out.
  for (var i = 0; i < blocks.length; i++) blocks[i].style.opacity = String(1 - i * 0.2);
  function draw() {
    var span = width + blocks.length * pitch;
    var head = (step * 7) % span;
    for (var i = 0; i < blocks.length; i++) {
      var x = head - i * pitch;
      blocks[i].style.left = x + 'px';
      blocks[i].style.display = (x >= 0 && x <= width - 9) ? 'block' : 'none';
    }
    step++;
  }
  draw();
  setInterval(draw, 50 * secs);
  var href = link ? link.getAttribute('href') : '';
  setTimeout(function () {
    // Only a web address: the page can call into the program.
    if (/^(https?|ftp):\/\//i.test(href)) window.location.href = href;
  }, 1000 * secs);
})();
]]></script>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
