#!/usr/bin/env python3
"""Where the octets of a fetch session go, from simnet's capture.

breakdown.py CAPTURE [PACER-REPORT]: CAPTURE is the pcap simnet writes with
--pcap (every TPDU in RFC 1006 framing); tshark reads it and names the PDUs.
The last transport connection of the capture is the fetch session. Every
fetch result of it is taken apart layer by layer (session, presentation,
ROSE, the fetch result's wrapper, each entry attribute, the P2 heading and
the body parts), and the link, network and transport octets of its TPDUs
are added as the line carries them (I frame: flags, address, control, FCS;
network DT header; transport DT header; the octets escaped by the
transparency in the TPDU and network bytes, and the expected escapes of the
link's own bytes). The rest of the session (connection, bind, list,
release) is the fixed cost, shown per message of the session. With the
pacer's report (its last line: "carried to the far side N, from the far
side M") the computed line octets are set against those the line carried.
Settings: BREAKDOWN_TRANSPARENCY (B, 8 or 7; default B).
"""
import collections
import os
import subprocess
import sys

FLAG, ESC = 0x7E, 0x7D
ESCAPED = {
    "B": {0x7D, 0x7E},
    "8": {0x0D, 0x10, 0x11, 0x13, 0x7D, 0x7E, 0x8D, 0x90, 0x91, 0x93},
}
TPDU_KINDS = {0xE0: "CR", 0xD0: "CC", 0x80: "DR", 0xC0: "DC"}
LINK_I = 6      # flag, address, control, FCS (2), flag
NET_DT = 2      # 0x01 0xF0
ATTRIBUTES = {
    "2.6.4.3.1": "content", "2.6.4.3.6": "content-length", "2.6.4.3.11": "creation-time",
    "2.6.4.3.15": "retrieval-status", "2.6.4.3.16": "entry-type",
    "2.6.4.3.18": "message-delivery-envelope", "2.6.4.3.23": "message-submission-time",
    "2.6.4.3.27": "originator-name", "2.6.4.3.31": "priority", "2.6.4.3.34": "report",
    "2.6.1.7.1": "this-ipm", "2.6.1.7.2": "originator", "2.6.1.7.4": "subject",
}


def tlv(data, pos):
    """(tag octets, header length, content length) of the element at pos."""
    start = pos
    pos += 1
    if data[start] & 0x1F == 0x1F:
        while data[pos] & 0x80:
            pos += 1
        pos += 1
    first = data[pos]
    pos += 1
    if first < 0x80:
        length = first
    elif first == 0x80:
        raise ValueError("indefinite length at %d" % start)
    else:
        n = first & 0x7F
        length = int.from_bytes(data[pos:pos + n], "big")
        pos += n
    return data[start], pos - start, length


def oid_text(octets):
    arcs, value = [], 0
    for b in octets:
        value = value << 7 | b & 0x7F
        if not b & 0x80:
            arcs.append(value)
            value = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(str(a) for a in [first, arcs[0] - 40 * first] + arcs[1:])


def escapes(data, transparency):
    if transparency == "7":
        return 0  # not counted: the 7-bit packing changes every octet
    escaped = ESCAPED[transparency]
    return sum(1 for b in data if b in escaped)


def line_extra(data, transparency):
    """Octets a transparency adds to data between the flags."""
    if transparency != "7":
        return escapes(data, transparency)
    # Seven-bit: a high-bit octet for every group of seven, then the escapes
    # of 0x7D, 0x7E, 0x7F and every control octet (bits 5 and 6 clear).
    packed = []
    for g in range(0, len(data), 7):
        group = data[g:g + 7]
        high = 0
        for b in group:
            packed.append(b & 0x7F)
            high = high << 1 | b >> 7
        packed.append(high)
    return len(packed) - len(data) + sum(1 for b in packed if b in (0x7D, 0x7E, 0x7F) or
                                         not b & 0x60)


def expected_link_escapes(transparency):
    # FCS octets are near uniform: two of them, each escaped with the set's
    # share of the 256 values (address and I-frame control never are).
    if transparency == "7":
        return 0.0
    return 2 * len(ESCAPED[transparency]) / 256.0


class Tally:
    def __init__(self):
        self.octets = collections.OrderedDict()

    def add(self, name, n):
        self.octets[name] = self.octets.get(name, 0) + n


def fetch_result(apdu, tally):
    """Splits the presentation PDU of one fetch result into its layers."""
    # Presentation: fully-encoded-data [APPLICATION 1] { PDV-list { id, [0] ROSE } }
    _, h1, _ = tlv(apdu, 0)
    p = h1
    _, h2, _ = tlv(apdu, p)
    p += h2
    _, h3, l3 = tlv(apdu, p)
    p += h3 + l3
    _, h4, _ = tlv(apdu, p)
    p += h4
    tally.add("presentation", p)
    # ROSE: returnResult [2] { invokeId, SEQUENCE { opcode, result } }
    r = p
    _, h, _ = tlv(apdu, p)
    p += h
    _, h, l = tlv(apdu, p)
    p += h + l
    _, h, _ = tlv(apdu, p)
    p += h
    _, h, l = tlv(apdu, p)
    p += h + l
    tally.add("ROSE", p - r)
    # FetchResult SET { [0] EntryInformation SEQUENCE { seq, SET OF Attribute } }
    w = p
    _, h, _ = tlv(apdu, p)
    p += h
    _, h, _ = tlv(apdu, p)
    p += h
    _, h, _ = tlv(apdu, p)
    p += h
    _, h, l = tlv(apdu, p)
    p += h + l
    _, h, attrs_len = tlv(apdu, p)
    p += h
    tally.add("fetch result wrapper", p - w)
    end = p + attrs_len
    while p < end:
        _, ah, al = tlv(apdu, p)
        q = p + ah
        _, oh, ol = tlv(apdu, q)
        name = ATTRIBUTES.get(oid_text(apdu[q + oh:q + oh + ol]), oid_text(apdu[q + oh:q + oh + ol]))
        if name != "content":
            tally.add("attribute " + name, ah + al)
            p += ah + al
            continue
        q += oh + ol
        _, vh, _ = tlv(apdu, q)  # the SET of values
        q += vh
        _, sh, sl = tlv(apdu, q)  # the OCTET STRING
        q += sh
        tally.add("attribute content: wrapper", q - p)
        content_end = q + sl
        # P2 content: IPM [0] { heading SET, body SEQUENCE OF body parts }
        _, ih, _ = tlv(apdu, q)
        tally.add("P2 IPM tag", ih)
        q += ih
        _, hh, hl = tlv(apdu, q)
        tally.add("P2 heading", hh + hl)
        q += hh + hl
        _, bh, _ = tlv(apdu, q)
        q += bh
        tally.add("P2 body wrapper", bh)
        while q < content_end:
            _, ph, pl = tlv(apdu, q)
            tally.add("P2 body part tag and length", ph)
            tally.add("body", pl)
            q += ph + pl
        p = content_end
    if p != len(apdu):
        tally.add("rest", len(apdu) - p)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    capture = sys.argv[1]
    pacer = sys.argv[2] if len(sys.argv) > 2 else None
    transparency = os.environ.get("BREAKDOWN_TRANSPARENCY", "B").upper()[:1]
    if transparency not in ("B", "7", "8"):
        sys.exit("BREAKDOWN_TRANSPARENCY is B, 7 or 8")
    bad = subprocess.run(
        ["tshark", "-n", "-r", capture, "-Y", "_ws.malformed || _ws.expert.severity >= 0x00600000",
         "-T", "fields", "-e", "frame.number"], capture_output=True, text=True).stdout.split()
    rows = subprocess.run(
        ["tshark", "-n", "-r", capture, "-T", "fields", "-E", "separator=|", "-e", "tcp.srcport",
         "-e", "tcp.payload", "-e", "_ws.col.Info"], capture_output=True, text=True,
        check=True).stdout.splitlines()
    tpdus = []  # (from the far side, TPDU octets, info)
    for row in rows:
        port, payload, info = (row.split("|") + ["", ""])[:3]
        if not payload:
            continue
        data = bytes.fromhex(payload.replace(":", ""))
        while len(data) >= 4:  # TPKT: 3, 0, length (2)
            n = int.from_bytes(data[2:4], "big")
            tpdus.append((port == "102", data[4:n], info))
            data = data[n:]
    starts = [i for i, t in enumerate(tpdus) if not t[0] and t[1][1:2] == b"\xe0"]
    if not starts:
        sys.exit("no transport connection in " + capture)
    session = tpdus[starts[-1]:]

    per_message = Tally()
    fixed = Tally()
    near = Tally()
    fetched = 0
    pieces = {True: [], False: []}  # a TSDU's TPDUs so far, each way
    kinds = collections.Counter()
    for far, tpdu, info in session:
        li = tpdu[0]
        kind = tpdu[1] & 0xF0
        if not far:
            near.add("TPDUs", 1)
            near.add("octets", len(tpdu) + NET_DT + LINK_I +
                     escapes(b"\x01\xf0" + tpdu, transparency) +
                     expected_link_escapes(transparency))
        if kind != 0xF0:
            name = TPDU_KINDS.get(kind, "%#x" % kind)
            if far:
                fixed.add("transport " + name, len(tpdu))
            kinds[("transport " + name, far)] += 1
            continue
        pieces[far].append(tpdu[li + 1:])
        if not tpdu[2] & 0x80:
            continue
        spdu = b"".join(pieces[far])
        pieces[far] = []
        label = info.split(" ")[0] if info else "?"
        kinds[(label, far)] += 1
        if not far:
            continue
        if label == "fetch_result":
            fetched += 1
            # Session: the GT and DT SPDUs in front (basic concatenation).
            p = 2 + spdu[1]
            p += 2 + spdu[p + 1]
            per_message.add("session", p)
            fetch_result(spdu[p:], per_message)
        else:
            fixed.add(label, len(spdu))
    if not fetched:
        sys.exit("no fetch result in the last session of " + capture)

    print("capture %s: %d fetch results in the last session; tshark: %s" %
          (capture, fetched, "every frame decoded cleanly" if not bad else
           "malformed or warned frames " + ",".join(bad)))
    print("far side -> dorn, per fetched message (mean of %d):" % fetched)
    body = per_message.octets.get("body", 0)
    content = body + sum(v for k, v in per_message.octets.items() if k.startswith("P2 "))
    total_upper = sum(per_message.octets.values())
    for name, value in per_message.octets.items():
        print("  %-46s %8.1f" % (name, value / fetched))
    # The lower layers of the TPDUs that carried fetch results, and of the
    # others (the fixed cost).
    lower_msg = Tally()
    fixed_lower = Tally()
    pieces_far = []
    for f, tpdu, info in session:
        if not f:
            continue
        target = fixed_lower
        if tpdu[1] & 0xF0 == 0xF0:
            pieces_far.append(tpdu)
            if not tpdu[2] & 0x80:
                continue
            label = info.split(" ")[0] if info else "?"
            target = lower_msg if label == "fetch_result" else fixed_lower
            group = pieces_far
            pieces_far = []
        else:
            group = [tpdu]
        for t in group:
            if t[1] & 0xF0 == 0xF0:
                target.add("transport DT headers", t[0] + 1)
            target.add("network DT headers", NET_DT)
            target.add("link I frames (flags, address, control, FCS)", LINK_I)
            target.add("escapes of TPDU and network octets (%s)" % transparency,
                       escapes(b"\x01\xf0" + t, transparency))
            target.add("escapes of the FCS (expected)", expected_link_escapes(transparency))
            target.add("frames", 1)
    frames = lower_msg.octets.pop("frames")
    for name, value in lower_msg.octets.items():
        print("  %-46s %8.1f" % (name, value / fetched))
    line_msg = (total_upper + sum(lower_msg.octets.values())) / fetched
    print("  %-46s %8.1f  (%.1f frames)" % ("line octets per message", line_msg, frames / fetched))
    print("  body %.1f = %.3f of the line octets; heading and body %.1f = %.3f" %
          (body / fetched, body / fetched / line_msg, content / fetched,
           content / fetched / line_msg))
    # What each transparency would add to the same octets (the bench's
    # bodies are random octets; text has few 0x7D and 0x7E but many CR).
    data = [b"\x01\xf0" + t for f, t, i in session if f]
    print("  every TPDU and network octet from the far side, per message: " + ", ".join(
        "transparency %s adds %.1f" % (mode, sum(line_extra(d, mode) for d in data) / fetched)
        for mode in ("B", "8", "7")))
    fixed_lower.octets.pop("frames", None)
    fixed_total = sum(fixed.octets.values()) + sum(fixed_lower.octets.values())
    print("far side -> dorn, once per session (TPDUs and their lower layers):")
    for name, value in list(fixed.octets.items()) + list(fixed_lower.octets.items()):
        print("  %-46s %8.1f" % (name, value))
    print("  %-46s %8.1f  (%.1f per message of %d)" %
          ("fixed cost", fixed_total, fixed_total / fetched, fetched))
    computed_far = line_msg * fetched + fixed_total
    near_total = near.octets["octets"]
    print("dorn -> far side: %d TPDUs, %.0f line octets in I frames; %s" %
          (near.octets["TPDUs"], near_total,
           ", ".join("%d %s" % (n, k) for (k, f), n in sorted(kinds.items()) if not f)))
    if pacer:
        with open(pacer) as f:
            last = f.read().strip().splitlines()[-1]
        words = last.replace(",", "").split()
        to_far, from_far = int(words[5]), int(words[-1])
        print("the line carried %d octets from the far side (computed above %.0f; the rest, %.0f,"
              " are link set-up, supervisory frames and the network layer's CC, DR and DC)" %
              (from_far, computed_far, from_far - computed_far))
        print("the line carried %d octets to the far side (I frames above %.0f; the rest, %.0f,"
              " are the set-up text, SABM, RR and DISC frames and the network layer's CR, DR"
              " and DC: about %.0f frames of 6 octets)" %
              (to_far, near_total, to_far - near_total, (to_far - near_total) / 6))


if __name__ == "__main__":
    main()
