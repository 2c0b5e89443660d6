#!/usr/bin/env python3
"""Checks the RFC 822 date parser against Python's email.utils.

Builds a table of date texts in the forms both parsers take (weekday or not,
month names in any case and length, four- and two-digit years, times with and
without seconds, numeric and named zones, none), runs the probe program over
them and compares the times. Texts that Python rejects must be rejected too.
Usage: rfc_date_crosscheck.py PROBE
"""
import os
import random
import subprocess
import sys
import time
from email.utils import mktime_tz, parsedate_tz

os.environ["TZ"] = "UTC"  # a date without a zone is UTC for both
time.tzset()

WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
# Zones that both tables hold with the same offset.
ZONES = ["", "GMT", "UT", "Z", "EST", "EDT", "CST", "CDT", "MST", "MDT",
         "PST", "PDT", "AST", "est", "gmt"]


def month_name(rng, m):
    name = MONTHS[m - 1]
    form = rng.choice([name[:3], name[:3].upper(), name[:3].lower(), name])
    return form


def year_text(rng, y):
    # Two-digit years where both rules agree: 80-99 and 00-37.
    if rng.random() < 0.3 and (1980 <= y <= 1999 or 2000 <= y <= 2037):
        return "%02d" % (y % 100)
    return str(y)


def zone_text(rng):
    if rng.random() < 0.5:
        sign = rng.choice("+-")
        return "%s%02d%02d" % (sign, rng.randint(0, 12), rng.choice([0, 15, 30, 45]))
    return rng.choice(ZONES)


def make_table(rng, count):
    texts = []
    for _ in range(count):
        y = rng.randint(1985, 2037)
        m = rng.randint(1, 12)
        d = rng.randint(1, 28)
        hh, mm, ss = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
        parts = []
        if rng.random() < 0.6:
            parts.append(rng.choice(WEEKDAYS) + ",")
        parts += [str(d) if rng.random() < 0.7 else "%02d" % d, month_name(rng, m),
                  year_text(rng, y)]
        parts.append("%02d:%02d:%02d" % (hh, mm, ss) if rng.random() < 0.7 else "%02d:%02d" % (hh, mm))
        zone = zone_text(rng)
        if zone:
            parts.append(zone)
        texts.append(" ".join(parts))
    # The examples of the format description and texts both must reject.
    texts += ["Tue, 1 Mar 1994 00:30:00 +0100", "Wed, 2 Mar 1994 09:05:03 GMT",
              "28 Feb 2000 23:59:59 -1200", "31 Dec 1999 23:59:59 +0000"]
    texts += ["", "garbage", "1 Xyz 1994 00:00", "Tue, Mar 1994", "1 Mar", "1 Mar 1994 12"]
    return texts


def main():
    if len(sys.argv) != 2:
        print("usage: rfc_date_crosscheck.py PROBE", file=sys.stderr)
        return 2
    texts = make_table(random.Random(1994), 600)
    out = subprocess.run([sys.argv[1]], input="\n".join(texts) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    if len(out) != len(texts):
        print("probe answered %d lines for %d texts" % (len(out), len(texts)))
        return 1
    passed = failed = 0
    for text, got in zip(texts, out):
        parsed = parsedate_tz(text)
        want = "ERR" if parsed is None else "OK %d" % mktime_tz(parsed)
        if got == want:
            passed += 1
        else:
            failed += 1
            print("mismatch: %r: ours %s, Python %s" % (text, got, want))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
