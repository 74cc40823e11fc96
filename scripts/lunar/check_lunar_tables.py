#!/usr/bin/python3
"""Checks core/dates/lunartables.cpp against an astronomical computation
(PyEphem, Debian's python3-ephem), all in days of China Standard Time
(UTC+8): every solar term is the moment the Sun's apparent ecliptic
longitude reaches a multiple of 15 degrees; every lunar month starts on the
day of a new moon (in Beijing's local time before 1929); every leap month holds no principal term. Run at
generation time only.

  scripts/lunar/check_lunar_tables.py [--write-fixture tests/core/fixtures/solarterms.txt]

The fixture lists every term day of 1901 to 2050 as "YYYY-MM-DD N" (N the
term number, 1 = 小寒 ... 24 = 冬至) for the sweep test of the lunar code. A
term that falls within a minute of midnight is beyond this computation's
precision (the Earth's rotation of those years is known to seconds only): it
is marked " ~", meaning that day or the next, and is not counted as a fault.
"""
import datetime
import math
import re
import sys
from pathlib import Path

import ephem

FIRST, LAST = 1901, 2050
ROOT = Path(__file__).resolve().parents[2]


def zone_offset(moment):
    """The calendar's time zone: Beijing's local mean time (116°25' east)
    before 1929, China Standard Time (UTC+8) since."""
    if moment < ephem.Date((1929, 1, 1)):
        return (7 * 3600 + 45 * 60 + 40) * ephem.second
    return 8 * ephem.hour


def read_terms():
    text = (ROOT / "core/dates/lunartables.cpp").read_text()
    block = re.search(r"kSolarTerms\[[^]]*\] = \{(.*?)\};", text, re.S).group(1)
    values = [int(v, 16) for v in re.findall(r"0x[0-9A-F]+", block)]
    assert len(values) == (LAST - FIRST + 1) * 12, len(values)
    return values


def sun_longitude(date):
    sun = ephem.Sun(date)
    # The apparent geocentric place (aberration and nutation included), on
    # the ecliptic of date; the astrometric place would be minutes early.
    apparent = ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=date)
    return float(ephem.Ecliptic(apparent, epoch=date).lon)


def term_moment(year, number):
    """UTC moment (ephem.Date) of term number (1..24) in that Gregorian year."""
    month = (number + 1) // 2
    target = math.radians((285 + 15 * (number - 1)) % 360)
    guess = ephem.Date((year, month, 6 if number % 2 else 21))

    def f(d):
        diff = sun_longitude(ephem.Date(d)) - target
        return (diff + math.pi) % (2 * math.pi) - math.pi

    return ephem.Date(ephem.newton(f, guess, guess + 1))


def read_months():
    """(first day, lunar year, month, leap) of every lunar month in the tables."""
    text = (ROOT / "core/dates/lunartables.cpp").read_text()
    words = [int(v, 16) for v in re.findall(r"0x[0-9A-F]+", re.search(r"kMonthWords\[[^]]*\] = \{(.*?)\};", text, re.S).group(1))]
    nibbles = [int(v, 16) for v in re.findall(r"0x[0-9A-F]+", re.search(r"kLeapNibbles\[[^]]*\] = \{(.*?)\};", text, re.S).group(1))]
    day = datetime.date(1901, 2, 19)
    months = []
    for i, word in enumerate(words):
        leap = nibbles[i // 2] >> 4 if i % 2 == 0 else nibbles[i // 2] & 0x0F
        bit, order = 15, []
        for m in range(1, 13):
            order.append((m, False))
            if m == leap:
                order.append((m, True))
        for m, is_leap in order:
            months.append((day, FIRST + i, m, is_leap))
            day += datetime.timedelta(days=30 if word >> bit & 1 else 29)
            bit -= 1
    return months, day


def check_months(term_days):
    """Every month starts on the day (UTC+8) of a new moon, and every leap
    month is one that holds no principal term (the even-numbered terms)."""
    months, end = read_months()
    bad = 0
    # Before 1929 the almanacs of the time reckoned in Beijing's local time,
    # later tables of those years often in UTC+8: a new moon in the quarter
    # of an hour between the two midnights may start its month on either day.
    moon = ephem.Date((1901, 2, 1))
    allowed = []
    while True:
        moon = ephem.next_new_moon(moon)
        days = {ephem.Date(moon + zone_offset(moon)).datetime().date(),
                ephem.Date(moon + 8 * ephem.hour).datetime().date()}
        if min(days) > end:
            break
        allowed.append(days)
    starts = [m[0] for m in months] + [end]
    if len(starts) != len(allowed) or any(a not in b for a, b in zip(starts, allowed)):
        wrong = [(a, sorted(b)) for a, b in zip(starts, allowed) if a not in b]
        print("MONTH STARTS differ:", wrong[:10], len(starts), len(allowed))
        bad += max(1, len(wrong))
    for i, (day, year, month, is_leap) in enumerate(months):
        nxt = months[i + 1][0] if i + 1 < len(months) else end
        principal = [d for d, n in term_days if n % 2 == 0 and day <= d < nxt]
        if is_leap and principal:
            print(f"LEAP {year}/{month} holds principal term {principal}")
            bad += 1
    print(f"{len(months)} months checked, {bad} faults")
    return bad


def main():
    fixture = None
    if len(sys.argv) == 3 and sys.argv[1] == "--write-fixture":
        fixture = Path(sys.argv[2])
    table = read_terms()
    lines, bad, close, term_days = [], 0, 0, []
    for year in range(FIRST, LAST + 1):
        for number in range(1, 25):
            moment = term_moment(year, number)
            local = ephem.Date(moment + 8 * ephem.hour)
            y, m, d, hh, mm, ss = local.tuple()
            assert y == year and m == (number + 1) // 2, (year, number, local)
            byte = table[(year - FIRST) * 12 + m - 1]
            have = 15 - (byte >> 4) if number % 2 else 15 + (byte & 0x0F)
            minutes = hh * 60 + mm + ss / 60
            undecided = minutes > 1439
            if undecided:
                close += 1
            if have != int(d) and not (undecided and have == int(d) + 1):
                bad += 1
                print(f"MISMATCH {year}-{m:02} term {number}: table {have}, computed {int(d)} ({local})")
            lines.append(f"{y}-{m:02}-{int(d):02} {number}" + (" ~" if undecided else ""))
            term_days.append((datetime.date(y, m, int(d)), number))
    print(f"{len(lines)} terms checked, {close} within a minute of midnight, {bad} mismatches")
    bad += check_months(term_days)
    if fixture:
        fixture.write_text("\n".join(lines) + "\n")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
