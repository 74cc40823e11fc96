#!/usr/bin/env python3
"""Writes the feed parser benchmark's corpus: 300 feeds of 50 items each,
mixing RSS 2.0, RSS 1.0 (RDF) and Atom 1.0, with Chinese titles and texts.

    bench/gen_feed_corpus.py [folder]   (default: bench-corpus)

The corpus is the same on every run (a fixed seed), so timings compare.
"""
import datetime
import os
import random
import sys
from xml.sax.saxutils import escape

FEEDS = 300
ITEMS = 50

WORDS = ("博客 新闻 技术 生活 音乐 电影 读书 旅行 摄影 美食 编程 网络 "
         "日记 心情 朋友 城市 春天 夏天 秋天 冬天 学习 工作 周末 早晨 "
         "晚上 咖啡 茶 雨 雪 山 海 书店 地铁 手机 电脑 软件 开源 数据").split()


def sentence(rng, n):
    return "".join(rng.choice(WORDS) for _ in range(n)) + "。"


def paragraph(rng):
    return "<p>" + "".join(sentence(rng, rng.randint(4, 12)) for _ in range(rng.randint(2, 6))) + "</p>"


# Items of the last 50 days before the benchmark's clock (2026-12-16).
BASE = datetime.datetime(2026, 10, 25)


def moment(day, minute):
    return BASE + datetime.timedelta(days=day, minutes=minute)


def stamp(day, minute):
    return moment(day, minute).strftime("%Y-%m-%dT%H:%M:00+08:00")


def rfc822(day, minute):
    t = moment(day, minute)
    days = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
    months = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
    return "%s, %02d %s %d %s +0800" % (days[t.weekday()], t.day, months[t.month - 1], t.year,
                                        t.strftime("%H:%M:00"))


def rss2(rng, n):
    out = ['<?xml version="1.0" encoding="utf-8"?>\n',
           '<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">\n<channel>\n',
           "<title>%s %d</title>\n<link>http://bench.test/rss/%d/</link>\n" % (sentence(rng, 3), n, n),
           "<description>%s</description>\n<managingEditor>editor%d@bench.test</managingEditor>\n"
           % (escape(sentence(rng, 8)), n)]
    for i in range(ITEMS):
        out.append("<item><title>%s</title><link>http://bench.test/rss/%d/%d.html</link>"
                   "<author>作者%d</author><category>%s</category><pubDate>%s</pubDate>"
                   "<description>%s</description>" % (
                       sentence(rng, 4), n, i, i % 7, rng.choice(WORDS), rfc822(i % 50, i * 17 % 1440),
                       escape(paragraph(rng))))
        if i % 10 == 0:
            out.append('<enclosure url="http://bench.test/media/%d/%d.mp3" length="%d" type="audio/mpeg"/>'
                       % (n, i, rng.randint(1000, 9000000)))
        out.append("</item>\n")
    out.append("</channel>\n</rss>\n")
    return "".join(out)


def rdf(rng, n):
    out = ['<?xml version="1.0" encoding="utf-8"?>\n',
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
           'xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" '
           'xmlns:sy="http://purl.org/rss/1.0/modules/syndication/">\n',
           '<channel rdf:about="http://bench.test/rdf/%d/"><title>%s</title><link>http://bench.test/rdf/%d/</link>'
           "<description>%s</description><dc:creator>站长%d</dc:creator></channel>\n"
           % (n, sentence(rng, 3), n, sentence(rng, 8), n)]
    for i in range(ITEMS):
        out.append('<item rdf:about="http://bench.test/rdf/%d/%d"><title>%s</title>'
                   "<link>http://bench.test/rdf/%d/%d</link><description>%s</description>"
                   "<dc:subject>%s</dc:subject><dc:date>%s</dc:date></item>\n" % (
                       n, i, sentence(rng, 4), n, i, escape(paragraph(rng)), rng.choice(WORDS),
                       stamp(i % 50, i * 13 % 1440)))
    out.append("</rdf:RDF>\n")
    return "".join(out)


def atom(rng, n):
    out = ['<?xml version="1.0" encoding="utf-8"?>\n<feed xmlns="http://www.w3.org/2005/Atom">\n',
           '<title>%s</title><subtitle>%s</subtitle><link rel="self" href="http://bench.test/atom/%d.xml"/>'
           '<link rel="alternate" href="http://bench.test/atom/%d/"/><author><name>主编%d</name></author>\n'
           % (sentence(rng, 3), sentence(rng, 6), n, n, n)]
    for i in range(ITEMS):
        out.append('<entry><title>%s</title><link rel="replies" href="http://bench.test/atom/%d/%d#c"/>'
                   '<link rel="alternate" href="http://bench.test/atom/%d/%d"/><id>urn:bench:%d:%d</id>'
                   "<updated>%s</updated><category term=\"%s\"/>" % (
                       sentence(rng, 4), n, i, n, i, n, i, stamp(i % 50, i * 11 % 1440), rng.choice(WORDS)))
        if i % 5 == 0:
            out.append('<content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">%s</div></content>'
                       % paragraph(rng))
        else:
            out.append('<summary type="html">%s</summary>' % escape(paragraph(rng)))
        if i % 10 == 0:
            out.append('<link rel="enclosure" href="http://bench.test/media/a%d/%d.ogg" length="%d" '
                       'type="audio/ogg"/>' % (n, i, rng.randint(1000, 9000000)))
        out.append("</entry>\n")
    out.append("</feed>\n")
    return "".join(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "bench-corpus"
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261216)
    makers = (rss2, rdf, atom)
    for n in range(FEEDS):
        text = makers[n % 3](rng, n)
        with open(os.path.join(folder, "feed%03d.xml" % n), "w", encoding="utf-8") as f:
            f.write(text)
    print("%d feeds of %d items in %s" % (FEEDS, ITEMS, folder))


if __name__ == "__main__":
    main()
