#!/usr/bin/env python3
"""Checks that error codes, attribute ids and entry-record offsets are named.

- Every code a header of util/include/util/err_*.h names is in that header's
  list (the list msgsys/tests/catalogue_files_test.cpp checks against the
  catalogue files), and no value has two names.
- No source file outside those headers (the tables) builds a code or an
  attribute id from a bare number: lms_err(12), ua_err(30), hdr_err(3),
  ua_id(130), lms_attr(35), par_error(2), ua_attr(ClassStore, 25),
  err_make(0, ClassStore, 30) (classes 3501 to 3504 are built with severity
  0; another severity there is a test's own code), and no store-header offset of an entry record
  is a bare number (ua_rec_long(rec, 12)).

Usage: check_codes.py [REPO]. Exit status 1 lists every finding.
"""
import os
import re
import sys

CODE_HEADERS = {  # header: its lists
    "util/include/util/err_store.h": ["StoreErrors"],
    "util/include/util/err_ua.h": ["UaErrors", "UaStatuses"],
    "util/include/util/err_hdr.h": ["HdrErrors"],
    "util/include/util/err_catalogue.h": ["CatalogueErrors"],
    "util/include/util/err_program.h": ["ProgramErrors"],
    "util/include/util/err_dorn.h": ["DornErrors"],
}
ID_HEADERS = [
    "uaapi/include/uaapi/attr_user.h",
    "uaapi/include/uaapi/attr_folder.h",
    "uaapi/include/uaapi/attr_entry.h",
    "uaapi/include/uaapi/attr_header.h",
    "uaapi/include/uaapi/attr_recipient.h",
    "uaapi/include/uaapi/attr_bodypart.h",
    "uaapi/include/uaapi/attr_dorn.h",
    "lms/include/lms/lms_attrs.h",
]
TABLES = set(CODE_HEADERS) | set(ID_HEADERS) | {
    "util/include/util/err_params.h",
    "util/include/util/err_reports.h",
    "util/include/util/err_runtime.h",
}
SOURCE_DIRS = ["lms", "uaapi", "util", "msgsys", "tools", "bench", "users", "comm", "mail", "client",
               "spooler", "mapi", "controls", "platform", "tests"]

BARE = [
    re.compile(r"\b(?:lms_err|ua_err|hdr_err|ua_id|lms_attr|par_err|par_error)\(\s*\d"),
    re.compile(r"\bua_attr\(\s*(?:ClassStore|ClassUserAgent|350[12])\s*,\s*\d"),
    re.compile(r"\berr_make\(\s*(?:ErrMessage|0)\s*,\s*(?:ClassStore|ClassUserAgent|ClassHeaderFile|ClassParameter|350[1234])\s*,\s*\d"),
    re.compile(r"\berr_make\([^,()]*,\s*(?:ClassProgram|3515)\s*,\s*\d"),
    re.compile(r"\bua_rec_(?:set_)?long\(\s*[\w.\->\[\]]+\s*,\s*(?:0|4|8|12)\s*[,)]"),
]
# A named constant is a table of one: "constexpr UaAttrId kUnknown = ua_id(199);".
NAMED = re.compile(r"^\s*(?:static |inline )*constexpr \w+ \w+ = \w+\([\w\s,]*\);")
DEF = re.compile(r"inline constexpr (?:ErrCode|UaAttrId|uint32_t) (\w+) = (\w+\([^;]*\));")


def check_headers(repo, problems):
    for header, lists in CODE_HEADERS.items():
        text = open(os.path.join(repo, header), encoding="utf-8").read()
        listed = set()
        for name in lists:
            m = re.search(r"inline constexpr ErrCode " + name + r"\[\] = \{(.*?)\};", text, re.S)
            if not m:
                problems.append(f"{header}: no list {name}")
                continue
            listed |= set(re.findall(r"\w+", m.group(1)))
        values = {}
        for name, value in DEF.findall(text):
            if name not in listed:
                problems.append(f"{header}: {name} is in none of {', '.join(lists)}")
            if value in values:
                problems.append(f"{header}: {name} and {values[value]} are both {value}")
            values[value] = name
    for header in ID_HEADERS:
        text = open(os.path.join(repo, header), encoding="utf-8").read()
        values = {}
        for name, value in DEF.findall(text):
            if value in values:
                problems.append(f"{header}: {name} and {values[value]} are both {value}")
            values[value] = name


def check_sources(repo, problems):
    for d in SOURCE_DIRS:
        for root, subdirs, files in os.walk(os.path.join(repo, d)):
            subdirs[:] = [s for s in subdirs if s != "build"]
            for fname in files:
                if not fname.endswith((".cpp", ".h", ".cc", ".hpp")):
                    continue
                path = os.path.join(root, fname)
                rel = os.path.relpath(path, repo)
                if rel in TABLES:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if any(p.search(line) for p in BARE) and not NAMED.match(line):
                            problems.append(f"{rel}:{number}: bare number: {line.strip()}")


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = []
    check_headers(repo, problems)
    check_sources(repo, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
